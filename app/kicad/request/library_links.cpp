// The checks that keep an import's library writes where they belong; see
// library_links.h.
#include "app/kicad/request/library_links.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace qm {
namespace {

// Whether `path` is `base` or lies inside it; both are canonical.
bool lies_within(const fs::path& path, const fs::path& base) {
  return std::mismatch(base.begin(), base.end(), path.begin(), path.end()).first == base.end();
}

Error leads_outside(const fs::path& chosen, const fs::path& link) {
  return fail(link.string() + " is a symbolic link that leads outside " + chosen.string() +
              "; the import writes no library through it");
}

}  // namespace

Status check_library_folder(const fs::path& chosen, const fs::path& folder) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::absolute(chosen, ec), ec);
  if (ec) return ok_status();  // nothing to compare with: the folders' own creation fails with its reason
  const fs::path below = folder.lexically_relative(chosen);
  fs::path current = chosen;
  for (const auto& part : below) {
    if (part == ".") continue;
    if (part == ".." || part.empty()) return leads_outside(chosen, folder);
    current /= part;
    const fs::file_status status = fs::symlink_status(current, ec);
    if (!fs::exists(status)) break;
    if (!fs::is_symlink(status)) continue;
    const fs::path leads_to = fs::canonical(current, ec);
    if (ec || !fs::is_directory(leads_to, ec) || !lies_within(leads_to, base)) {
      return leads_outside(chosen, current);
    }
  }
  return ok_status();
}

Status check_library_file(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(file, ec))) return ok_status();
  return fail(file.string() +
              " is a symbolic link; the import replaces no library file through a link (remove it and import again)");
}

}  // namespace qm
