// Project check (see kicad_project_check.h).
#include "app/kicad/kicad_project_check.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/common/utf8.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProjectExtension = "kicad_pro";

// The name less its ending when it is "<something>.kicad_pro".
std::optional<std::string> project_stem(const std::string& name) {
  // The last dot decides, so "my.board.v2.kicad_pro" gives "my.board.v2". A dot at position 0
  // would leave an empty stem, so ".kicad_pro" is refused.
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  if (std::string_view(name).substr(dot + 1) != kProjectExtension) return std::nullopt;
  return name.substr(0, dot);
}

// Links are followed, so a dangling one counts as missing, and a failed lookup also answers false.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

KicadProjectInfo check_kicad_project(const std::string& dir) {
  KicadProjectInfo info;
  const fs::path folder(dir);
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(folder, ec)) return info;

  fs::directory_iterator it(folder, ec);
  if (!ec) {
    // Stops at the first match in listing order, which the file system decides. A listing that
    // breaks off before a match leaves the project unnamed, yet the table checks below still run.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      auto stem = project_stem(it->path().filename().string());
      if (stem) {
        info.project_name = utf8::to_text_lossy(*stem);
        break;
      }
    }
  }
  // Derived from the name, so `valid` and `project_name` cannot disagree.
  info.valid = info.project_name.has_value();
  info.has_sym_table = entry_exists(folder / "sym-lib-table");
  info.has_fp_table = entry_exists(folder / "fp-lib-table");
  return info;
}

std::span<const JsonField<KicadProjectInfo>> JsonRecord<KicadProjectInfo>::fields() {
  static constexpr JsonField<KicadProjectInfo> kFields[] = {
      json_field<&KicadProjectInfo::valid>("valid"),
      json_field<&KicadProjectInfo::project_name>("project_name"),
      json_field<&KicadProjectInfo::has_sym_table>("has_sym_table"),
      json_field<&KicadProjectInfo::has_fp_table>("has_fp_table"),
  };
  return kFields;
}

Json kicad_project_info_to_json(const KicadProjectInfo& info) { return JsonCodec<KicadProjectInfo>::write(info); }

}  // namespace qm
