// XDG stand-ins for the known folders.
#include "app/platform/known_folders.h"

#include <cstdlib>

namespace qm::platform {

namespace {

// An environment variable that holds an absolute path; relative values are
// ignored, as the XDG base-directory rules ask.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> xdg_data_home() {
  if (auto dir = absolute_env("XDG_DATA_HOME")) return dir;
  if (auto home = absolute_env("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> roaming_data_dir() { return xdg_data_home(); }

std::optional<std::filesystem::path> local_data_dir() { return xdg_data_home(); }

std::optional<std::filesystem::path> profile_dir() { return absolute_env("HOME"); }

std::filesystem::path temp_dir() {
  const char* value = std::getenv("TMPDIR");
  if (value != nullptr && value[0] != '\0') return std::filesystem::path(value);
  return "/tmp";
}

}  // namespace qm::platform
