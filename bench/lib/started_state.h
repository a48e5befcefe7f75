#pragma once

// For the C++ benchmarks: a library served as the application serves it.
// A scratch data folder holds the library (a link to the file, as "bench")
// and a configuration listing it; the state is loaded from it as start-up
// loads it (AppState::load) and start-up's background work begins
// (LibraryStartUp: the kept search data read, the warm-up with the derived
// data built and kept, the library check), so a benchmark measures the
// program users run. The folder, with the kept file written into it, lasts
// as long as this object's ScratchFolder.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/state/app_state.h"
#include "app/state/config_file.h"
#include "app/state/start_up.h"

namespace qm::bench {

// The scratch data folder, removed when it goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::filesystem::path& library) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    const std::filesystem::path data = app_data_dir();
    std::filesystem::create_symlink(std::filesystem::absolute(library), data / "bench.sqlite3");
    std::ofstream(data / "config.json") << R"({"installed_libraries": ["bench"]})";
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Where the library's search data is kept.
  std::filesystem::path kept_file() const { return app_data_dir() / "bench.search"; }

 private:
  std::filesystem::path root_;
};

// One start: the state loaded from the scratch folder and its start-up work
// begun. The destructor waits for that work to end.
struct StartedState {
  StartedState() : state(AppState::load()) { start_up.emplace(*state); }
  ~StartedState() { start_up.reset(); }

  std::shared_ptr<PartsDb> library() const { return state->libraries.at("bench"); }

  std::unique_ptr<AppState> state;
  std::optional<LibraryStartUp> start_up;
};

}  // namespace qm::bench
