#pragma once

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends, and whole-file reads and writes for tests.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

namespace qm::testing_support {

// Writes `content` to `path` as it is, replacing what was there; the folder
// must exist.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::path();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

  // Writes `content` to `rel`, creating parent folders.
  std::filesystem::path write(const std::string& rel, const std::string& content) const {
    auto target = path_ / rel;
    std::filesystem::create_directories(target.parent_path());
    write_file(target, content);
    return target;
  }
  std::filesystem::path mkdir(const std::string& rel) const {
    auto target = path_ / rel;
    std::filesystem::create_directories(target);
    return target;
  }

 private:
  std::filesystem::path path_;
};

// The names of the entries of `dir`, sorted.
inline std::set<std::string> file_names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qm::testing_support
