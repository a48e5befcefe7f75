/*
 * Turns environment variables and the user's home folder into a `KicadLayout`, then tests that
 * layout against the disk. `find_kicad_install` builds the Linux layout and passes it to
 * `find_kicad_install_in`, which wants an existing program folder and a configuration root it can
 * list. The version picked by `list_version_dirs` and `choose_version` then completes both the
 * configuration and the library path. A step without an answer ends the search with nullopt.
 */
#include "app/kicad/kicad_install.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/common/utf8.h"

namespace fs = std::filesystem;

namespace qm {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> non_empty_env(const char* name) {
  // A variable set to the empty string counts as unset here, unlike in `env`.
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> home_dir() {
  if (auto home = non_empty_env("HOME")) return home;
  // Used when HOME is unset or empty. A later getpwuid call may overwrite the record, so the
  // folder is copied out at once.
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir) {
    return std::string(pw->pw_dir);
  }
  return std::nullopt;
}

std::string join(const std::string& base, std::string_view component, char separator) {
  std::string out = base;
  // The separator is added only where it is missing, so joining an empty component just ensures a
  // trailing one: "/a" and "" give "/a/".
  if (out.empty() || out.back() != separator) out += separator;
  out += component;
  return out;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

}  // namespace

std::span<const JsonField<KicadInstall>> JsonRecord<KicadInstall>::fields() {
  static constexpr JsonField<KicadInstall> kFields[] = {
      json_field<&KicadInstall::path>("path"),
      json_field<&KicadInstall::version>("version"),
      json_field<&KicadInstall::config_dir>("config_dir"),
      json_field<&KicadInstall::lib_dir>("lib_dir"),
  };
  return kFields;
}

Json to_json(const KicadInstall& install) { return JsonCodec<KicadInstall>::write(install); }

KicadLayout windows_kicad_layout(const std::optional<std::string>& program_files, const std::string& profile,
                                 char separator) {
  KicadLayout layout;
  layout.separator = separator;
  layout.program_dir = join(program_files.value_or("C:\\Program Files"), "KiCad", separator);
  layout.config_root = join(profile, "AppData/Roaming/kicad", separator);
  layout.lib_prefix = join(profile, "Documents/KiCad/", separator);
  return layout;
}

std::optional<KicadLayout> linux_kicad_layout() {
  auto home = home_dir();
  auto config_home = non_empty_env("XDG_CONFIG_HOME");
  auto data_home = non_empty_env("XDG_DATA_HOME");
  // A missing home is acceptable only when both XDG variables are set; the `*home` reads below
  // rely on this check.
  if (!home && (!config_home || !data_home)) return std::nullopt;
  KicadLayout layout;
  auto program_files = env("ProgramFiles");
  layout.program_dir = program_files ? join(*program_files, "KiCad", '/') : "/usr/share/kicad";
  layout.config_root = join(config_home ? *config_home : join(*home, ".config", '/'), "kicad", '/');
  // The outer join with "" adds the closing slash, so that appending "9.0" later gives
  // ".../kicad/9.0" and not ".../kicad9.0".
  layout.lib_prefix = join(join(data_home ? *data_home : join(*home, ".local/share", '/'), "kicad", '/'), "", '/');
  return layout;
}

std::vector<std::string> list_version_dirs(const std::string& config_root) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(config_root, ec), end;
  // An error while listing ends the loop, and the names gathered so far are still returned.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    auto status = it->symlink_status(entry_ec);
    if (entry_ec || !fs::is_directory(status)) continue;  // links are not followed
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] < '0' || name[0] > '9') continue;
    if (name.find('.') == std::string::npos) continue;
    names.push_back(name);
  }
  return names;
}

double version_number(std::string_view name) {
  double value = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so a partial read must be refused:
  // "9.0.1" yields 9.0 but stops before ".1", and counts as 0.
  if (ec != std::errc{} || end != name.data() + name.size()) return 0;
  return value;
}

std::optional<std::string> choose_version(const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  std::vector<std::string> sorted = names;
  // Names compare as decimals, so "9.10" (9.1) ranks below "9.9". Stability keeps listing order
  // among equals such as "9.0" and "9.00".
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return version_number(a) > version_number(b);
  });
  return sorted.front();
}

std::optional<KicadInstall> find_kicad_install_in(const KicadLayout& layout) {
  if (!exists(layout.program_dir)) return std::nullopt;
  std::error_code ec;
  // Never iterated: constructing it is enough to report through `ec` whether the root can be
  // listed.
  fs::directory_iterator probe(layout.config_root, ec);
  if (ec) return std::nullopt;
  auto version = choose_version(list_version_dirs(layout.config_root));
  if (!version) return std::nullopt;
  KicadInstall install;
  install.path = utf8::to_text_lossy(layout.program_dir);
  install.version = utf8::to_text_lossy(*version);
  // Both folders are built from the raw `*version`; `install.version` may hold replaced bytes that
  // no longer name the folder on disk.
  install.config_dir = join(layout.config_root, *version, layout.separator);
  install.lib_dir = layout.lib_prefix + *version;
  return install;
}

std::optional<KicadInstall> find_kicad_install() {
  auto layout = linux_kicad_layout();
  if (!layout) return std::nullopt;
  return find_kicad_install_in(*layout);
}

}  // namespace qm
