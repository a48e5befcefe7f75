// config.json: strict decoding, the fixed layout, and the atomic save.
//
// The decoder is stricter than a plain JSON parse: a byte-order mark, text
// after the value, nesting beyond the JSON limit, a repeated known key, a
// wrong type or a missing `installed_libraries` all make the whole file
// invalid, and the caller then uses the default record. The keys are the rows
// of config_keys.h.
#include "app/state/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>

#include "app/common/json_text.h"
#include "app/common/limits.h"
#include "app/common/text.h"
#include "app/common/utf8.h"
#include "app/logging/log.h"
#include "app/state/config_keys.h"
#include "app/platform/file_io.h"
#include "app/platform/known_folders.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAppDataFolder = "quillmar-parts";
constexpr std::string_view kConfigFile = "config.json";
constexpr std::string_view kInvalidCopySuffix = ".invalid";

// ---- file helpers -----------------------------------------------------------

// Keeps config.json as `copy` without reading it: a second name for the file
// it finally names (the next save renames a new file over config.json, so the
// copy keeps the old bytes), or, where the file system has no hard links, a
// copy made piece by piece.
Status keep_aside(const fs::path& path, const fs::path& copy) {
  ::unlink(copy.c_str());
  if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, copy.c_str(), AT_SYMLINK_FOLLOW) == 0) return ok_status();
  return platform::copy_file_atomically(path, copy, std::numeric_limits<std::uint64_t>::max());
}

fs::path invalid_copy_path(const fs::path& path) {
  fs::path copy = path;
  copy += kInvalidCopySuffix;
  return copy;
}

// The WARN of a file that gives the defaults, with where it was kept.
void warn_defaults(std::string_view message, logging::Field why, const Status& kept, const fs::path& copy) {
  logging::warn(logging::kState, message,
                {std::move(why), kept ? logging::display("copy", copy.string())
                                      : logging::display("copy_error", kept.error().message)});
}

}  // namespace

fs::path app_data_dir() {
  fs::path base = platform::roaming_data_dir().value_or(fs::path("."));
  fs::path dir = base / kAppDataFolder;
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return dir;
}

Json config_to_json(const AppConfig& config) { return JsonCodec<AppConfig>::write(config); }

std::string encode_config_file(const AppConfig& config) {
  return config_to_json(config).dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<AppConfig> decode_app_config(const Json& value) { return JsonCodec<AppConfig>::read(value, nullptr); }

Result<AppConfig> decode_config_file(std::string_view bytes) {
  if (!utf8::is_valid(bytes)) return fail("the file is not valid UTF-8");
  // Numbers are read as a plain parse reads them, as the page's record is.
  // The file's size cap bounds its keys; a file with many unknown ones is
  // still the user's record.
  JsonRead read = read_json_document(bytes, {.max_members = std::nullopt, .keep_big_integers = false});
  if (!read) {
    const JsonReadFailure& failure = read.failure();
    switch (failure.kind) {
      case JsonReadFailure::Kind::byte_order_mark: return fail("the file begins with a byte-order mark");
      case JsonReadFailure::Kind::too_deep: return fail(too_deep_message());
      case JsonReadFailure::Kind::syntax:
        return fail(failure.parser_message.empty() ? std::string("invalid JSON") : failure.parser_message);
    }
  }
  return JsonCodec<AppConfig>::read(read.document().root, &read.document());
}

fs::path config_file_path() { return app_data_dir() / kConfigFile; }

AppConfig load_config() { return load_config_file().config; }

LoadedConfig load_config_file() {
  const fs::path path = config_file_path();
  std::string bytes;
  if (const int error = platform::read_file(path, bytes, limits::kMaxConfigFileBytes); error != 0) {
    // A first start has no file; anything else is worth a word, since the
    // next save replaces what could not be read.
    const std::string reason = platform::read_failure_text(error, limits::kMaxConfigFileBytes);
    if (error == EFBIG) {
      // A regular file, only too large to read: kept like an invalid one.
      const fs::path copy = invalid_copy_path(path);
      warn_defaults("cannot read configuration file; using defaults", logging::display("error", reason),
                    keep_aside(path, copy), copy);
    } else if (error != ENOENT) {
      logging::warn(logging::kState, "cannot read configuration file; using defaults",
                    {logging::display("path", path.string()), logging::display("error", reason)});
    }
    return LoadedConfig{AppConfig{}, error != ENOENT};
  }
  auto decoded = decode_config_file(bytes);
  if (decoded) return LoadedConfig{std::move(*decoded), false};

  // Keep what the user had: the next save replaces config.json with defaults.
  const fs::path copy = invalid_copy_path(path);
  warn_defaults("configuration file is invalid; using defaults", logging::display("reason", decoded.error().message),
                platform::replace_file_atomically(copy, bytes), copy);
  return LoadedConfig{AppConfig{}, true};
}

std::string config_too_large_message() {
  return std::string(kConfigTooLarge) + byte_size_text(limits::kMaxConfigFileBytes);
}

Status save_config(const AppConfig& config) {
  const std::string bytes = encode_config_file(config);
  // A file the next start would refuse to read is never written.
  if (bytes.size() > limits::kMaxConfigFileBytes) return fail(config_too_large_message(), ErrorKind::too_large);
  return platform::replace_file_atomically(config_file_path(), bytes);
}

bool list_contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace qm
