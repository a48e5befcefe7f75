// The diagnostic commands: the page's log messages, showing the log folder,
// and the plain-text debug bundle for support.
#include "app/commands/diagnostic_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "app/auth/credential_scrub.h"
#include "app/commands/debug_bundle.h"
#include "app/common/build_info.h"
#include "app/common/utf8.h"
#include "app/kicad/kicad_install.h"
#include "app/logging/log.h"
#include "app/logging/log_files.h"
#include "app/logging/log_setup.h"
#include "app/common/text_escape.h"
#include "app/platform/desktop/open_folder.h"
#include "app/platform/os_error.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kPanicTailBytes = 32'768;
constexpr std::uint64_t kCurrentTailBytes = 64'000;
constexpr std::uint64_t kPreviousTailBytes = 16'384;

logging::Level frontend_level(const std::string& level) {
  if (level == "error") return logging::Level::error;
  if (level == "warn") return logging::Level::warn;
  return logging::Level::info;
}

void append_list(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += quote_text(items[i]);
  }
  out += ']';
}

void append_map(std::string& out, const std::unordered_map<std::string, std::string>& map) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += quote_text(key);
    out += ": ";
    out += quote_text(value);
  }
  out += '}';
}

// A log's tail, with any credential an older version wrote into it hidden.
void append_section(std::string& out, std::string_view header, const std::string& tail) {
  out += '\n';
  out += header;
  out += '\n';
  out += auth::scrub_credentials(tail);
  out += '\n';
}

}  // namespace

Result<Json> frontend_log(const std::string& level, const std::string& message) {
  // Control characters are escaped so a page message stays one line and
  // cannot pass for a line of its own; a credential it quotes never
  // reaches the file.
  logging::event(frontend_level(level), logging::kFrontend, escape_controls(auth::scrub_credentials(message)));
  return Json(nullptr);
}

Result<Json> open_log_dir() {
  const fs::path dir = logging::log_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(platform::os_error_text(ec.value()));
  if (Status opened = platform::open_folder(dir); !opened) return opened.error();
  return Json(nullptr);
}

std::string debug_bundle_text(AppState& state, const std::function<fs::path()>& log_dir,
                              const std::optional<KicadInstall>& kicad) {
  std::string out = "=== QuillMar Parts debug bundle ===\n";
  out += "app version: ";
  out += build::kAppVersion;
  out += "\nos: ";
  out += build::os_and_arch();
  out += "\nlog dir: " + utf8::to_text_lossy(log_dir().string()) + "\n";
  out += kicad ? "kicad: " + utf8::to_text_lossy(kicad->version) + " at " + utf8::to_text_lossy(kicad->path) + "\n"
               : std::string("kicad: NOT DETECTED\n");
  {
    // Only these three lines are written under the lock: no file access.
    std::lock_guard lock(state.config_lock);
    out += "installed libraries: ";
    append_list(out, state.config.installed_libraries);
    out += "\nlibrary versions: ";
    append_map(out, state.config.library_versions);
    out += "\nauto-update app/db: ";
    out += state.config.auto_update_app ? "true" : "false";
    out += '/';
    out += state.config.auto_update_db ? "true" : "false";
    out += '\n';
  }

  const fs::path panic_log = log_dir() / logging::kPanicLogName;
  struct stat info {};
  if (::stat(panic_log.c_str(), &info) == 0) {
    const std::string tail = logging::read_tail(panic_log, kPanicTailBytes);
    if (!tail.empty()) append_section(out, "=== panic.log (recent) ===", tail);
  }

  append_section(out, "=== log tail (current session) ===",
                 logging::read_tail(log_dir() / logging::kLogFileName, kCurrentTailBytes));

  if (auto rotated = logging::rotated_logs(log_dir()); rotated && !rotated->empty()) {
    const fs::path newest = *std::max_element(rotated->begin(), rotated->end(), [](const fs::path& a, const fs::path& b) {
      return a.string() < b.string();
    });
    const std::string tail = logging::read_tail(newest, kPreviousTailBytes);
    if (!tail.empty()) append_section(out, "=== log tail (previous session) ===", tail);
  }
  return out;
}

Result<Json> get_debug_bundle(AppState& state) {
  // KiCad detection walks folders: done before the config lock is taken.
  const std::optional<KicadInstall> kicad = find_kicad_install();
  return Json(debug_bundle_text(state, logging::log_dir, kicad));
}

}  // namespace qm
