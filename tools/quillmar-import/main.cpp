// quillmar-import: see import_program.h for the command line and answer.
#include <cstdio>
#include <iostream>

#include "tools/quillmar-import/import_program.h"

int main(int argc, char** argv) {
  using namespace qm::import_tool;
  // Starts after argv[0], the program's name, which parse_options would otherwise see as an
  // argument.
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = parse_options(args);
  if (!options) {
    std::cerr << "quillmar-import: " << options.error() << "\n" << kUsage;
    // Status 2 means a bad command line, 1 a failed import.
    return 2;
  }
  auto answer = run_import_program(*options);
  if (!answer) {
    std::cerr << answer.error() << "\n";
    return 1;
  }
  // Indent -1 keeps the answer on one line, and invalid UTF-8 is replaced, where the default
  // handler would throw.
  std::cout << answer->dump(-1, ' ', false, qm::Json::error_handler_t::replace) << "\n";
  return 0;
}
