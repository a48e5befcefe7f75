#pragma once

// Finding the installed KiCad: its program folder, the newest per-version
// configuration folder and the matching folder for global libraries.
// Nothing is cached; every call looks again. The rules run over a
// `KicadLayout` (where a platform keeps those folders), so the Windows form
// can be exercised on fake trees anywhere.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/common/json_fields.h"

namespace qm {

// The detected KiCad installation. `config_dir` and `lib_dir` are raw path
// bytes; `path` and `version` are text (ill-formed bytes replaced).
struct KicadInstall {
  std::string path;
  std::string version;
  std::string config_dir;
  std::string lib_dir;
};

template <>
struct JsonRecord<KicadInstall> {
  static constexpr std::string_view name = "struct KicadInstall";
  static std::span<const JsonField<KicadInstall>> fields();
};

// {path, version, config_dir, lib_dir}, in this order.
Json to_json(const KicadInstall& install);

// Where a platform keeps KiCad's folders, as path strings.
struct KicadLayout {
  std::string program_dir;  // must exist
  std::string config_root;  // holds one folder per version
  std::string lib_prefix;   // the library folder is this followed by the version
  char separator = '/';
};

// Windows: "<ProgramFiles>\KiCad", "<profile>\AppData/Roaming/kicad" and
// "<profile>\Documents/KiCad/<version>"; `program_files` unset means
// "C:\Program Files".
KicadLayout windows_kicad_layout(const std::optional<std::string>& program_files, const std::string& profile,
                                 char separator = '\\');

// Linux: /usr/share/kicad (or "$ProgramFiles/KiCad" when that is set),
// "$XDG_CONFIG_HOME/kicad" (else ~/.config/kicad) and
// "$XDG_DATA_HOME/kicad/<version>" (else ~/.local/share/kicad/<version>).
// Nothing when no home folder can be found.
std::optional<KicadLayout> linux_kicad_layout();

// The version folders directly in `config_root`, in listing order: real
// folders (not links) whose name contains "." and begins with a digit.
std::vector<std::string> list_version_dirs(const std::string& config_root);

// The name read as a decimal number; 0 when it does not read as one.
double version_number(std::string_view name);

// The newest version among `names` (largest number first, listing order
// among equals); nothing for an empty list.
std::optional<std::string> choose_version(const std::vector<std::string>& names);

std::optional<KicadInstall> find_kicad_install_in(const KicadLayout& layout);

// On this machine. Logs nothing, writes nothing.
std::optional<KicadInstall> find_kicad_install();

}  // namespace qm
