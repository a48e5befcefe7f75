// Listing and opening the served libraries. The file name goes into an SQLite
// URI, so the characters a URI gives a meaning to are escaped first.
#include "tools/parts-api-sim/library_files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

namespace qm::sim {

namespace {

std::string uri_escape_path(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::vector<std::filesystem::path> library_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(dir, ec)) {
    if (item.is_regular_file() && item.path().extension() == ".sqlite3") files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

LibraryDb open_library(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  const std::string uri = "file:" + uri_escape_path(file.string()) + "?immutable=1";
  const int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  // SQLite hands back a handle even when opening fails; it is closed either way.
  LibraryDb owned(db);
  if (rc != SQLITE_OK) owned.reset();
  return owned;
}

}  // namespace qm::sim
