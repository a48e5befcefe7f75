/*
 * Lists the entries directly in a folder whose names mark them as KiCad projects, whatever their
 * kind, and returns their paths as text.
 */
#include "app/kicad/kicad_projects.h"

#include <filesystem>
#include <system_error>

#include "app/common/utf8.h"

namespace fs = std::filesystem;

namespace qm {

bool is_project_file_name(std::string_view name) {
  constexpr std::string_view kExtension = "kicad_pro";
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == kExtension;
}

std::vector<std::string> list_kicad_projects_in(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  if (!fs::is_directory(fs::status(dir, ec))) return found;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The name is tested as raw bytes; only the joined path is converted, with ill-formed bytes
    // replaced.
    if (is_project_file_name(name)) found.push_back(utf8::to_text_lossy((fs::path(dir) / name).string()));
  }
  return found;
}

}  // namespace qm
