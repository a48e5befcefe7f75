#pragma once

// KiCad project files in a folder the user names.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A name whose extension (after the last ".") is exactly "kicad_pro" and that
// does not begin with that "." (".kicad_pro" alone does not count).
bool is_project_file_name(std::string_view name);

// The full paths of the project files directly in `dir`, in listing order;
// empty when `dir` is not a folder or cannot be listed. Never fails.
std::vector<std::string> list_kicad_projects_in(const std::string& dir);

}  // namespace qm
