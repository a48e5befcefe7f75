// qm-command-table: writes the command table (command_table_json) as JSON
// to the file named by its one argument, for the page's tests.
//
//   qm-command-table OUT.json
#include <cstdio>
#include <string>

#include "app/lib/command_table.h"
#include "app/platform/file_io.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: qm-command-table OUT.json\n", stderr);
    return 2;
  }
  const std::string text = qm::command_table_json().dump(2) + "\n";
  if (auto written = qm::platform::replace_file_atomically(argv[1], text); !written) {
    std::fprintf(stderr, "qm-command-table: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
