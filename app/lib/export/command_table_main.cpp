// qm-command-table: writes the command table (command_table_json) as JSON
// to the file named by its first argument, for the page's tests, and, when a
// second is given, as the page's TypeScript module (the same JSON as one
// constant, then the answers' interfaces made from the records' field
// tables, answer_types.h), which the page keeps checked in as
// src/lib/api/commandTable.ts.
//
//   qm-command-table OUT.json [OUT.ts]
#include <cstdio>
#include <string>

#include "app/lib/answer_types.h"
#include "app/lib/command_table.h"
#include "app/platform/file_io.h"

namespace {

constexpr const char* kModuleHead =
    "// The back end's command table for the page: every command's name, where it\n"
    "// runs and its arguments with their kinds, the plugin calls, the\n"
    "// configuration keys and the argument-error texts; after it, the\n"
    "// interfaces of the records the commands answer and what each command\n"
    "// answers (CommandAnswers), from the records' field tables. Written by\n"
    "// qm-command-table into the build folder (command-table.ts); do not edit it\n"
    "// here. After changing a command row or an answer's field table, copy the\n"
    "// build's file over this one:\n"
    "//   cp build/command-table.ts ui/src/lib/api/commandTable.ts\n"
    "// ui/test/unit/commandTable.test.ts fails while the two differ.\n";

bool write(const char* path, const std::string& text) {
  if (auto written = qm::platform::replace_file_atomically(path, text); !written) {
    std::fprintf(stderr, "qm-command-table: %s\n", written.error().message.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: qm-command-table OUT.json [OUT.ts]\n", stderr);
    return 2;
  }
  const std::string json = qm::command_table_json().dump(2);
  if (!write(argv[1], json + "\n")) return 1;
  if (argc == 3 && !write(argv[2], std::string(kModuleHead) + "export const COMMAND_TABLE = " + json + " as const;\n\n" +
                                      qm::answer_types_ts(qm::command_table(), qm::plugin_table(), qm::event_table()))) {
    return 1;
  }
  return 0;
}
