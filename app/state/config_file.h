#pragma once

// config.json, the record of settings and installed libraries, in the
// application data folder. Read once at start-up (`load_config`), written
// whole after every change (`save_config`, under the config lock).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/state/app_config.h"

namespace qm {

// The application data folder ("quillmar-parts" in the user's data folder,
// "./quillmar-parts" when that is unknown), created on every call (a failure
// to create it is ignored); holds config.json and the library databases.
std::filesystem::path app_data_dir();

// config.json inside app_data_dir().
std::filesystem::path config_file_path();

// Reads config.json; any problem gives the default record. A file that
// cannot be read (no regular file, say a FIFO or a link to a device, or one
// over limits::kMaxConfigFileBytes) gives a WARN event naming why; one that
// exists but does not decode, or is over the limit, is first kept as
// config.json.invalid, with a WARN event naming the reason. Never writes
// config.json.
AppConfig load_config();

// load_config's record, and whether the defaults stand in for a file that
// exists but could not be read or decoded (a missing file is a first start).
struct LoadedConfig {
  AppConfig config;
  bool damaged = false;
};
LoadedConfig load_config_file();

// Writes the whole record to config.json atomically: a temporary file in the
// same folder, flushed to disk, renamed over the old one. On failure the old
// file is intact and the error is the system's text, "... (os error N)",
// or "not a regular file" when config.json is (or links to) a FIFO or a
// device, which is never replaced, or, for a record whose file would be
// larger than load_config reads (limits::kMaxConfigFileBytes),
// config_too_large_message() of kind too_large before anything is written.
// The caller holds the config lock.
Status save_config(const AppConfig& config);

// "settings not saved: config.json would be larger than 1 MiB".
inline constexpr std::string_view kConfigTooLarge = "settings not saved: config.json would be larger than ";
std::string config_too_large_message();

// The record as the page sees it (keys in file order).
Json config_to_json(const AppConfig& config);

// The file's bytes: 2-space indentation, keys in file order, no final line
// break.
std::string encode_config_file(const AppConfig& config);

// Decodes the bytes of config.json strictly: not UTF-8, a byte-order mark,
// trailing text, a repeated known key, a wrong type or a missing
// `installed_libraries` are errors (the error names the reason).
Result<AppConfig> decode_config_file(std::string_view bytes);

// Decodes a record sent by the page; the error is the JSON reader's text:
// "missing field `installed_libraries`", "invalid type: null, expected a
// boolean", "invalid type: sequence, expected struct AppConfig", ... Keys
// other than the eleven are skipped.
Result<AppConfig> decode_app_config(const Json& value);

// True when an entry's bytes equal `text`.
bool list_contains(const std::vector<std::string>& list, const std::string& text);

}  // namespace qm
