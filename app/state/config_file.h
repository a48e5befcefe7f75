#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/state/app_config.h"

namespace qm {

// The application data folder ("quillmar-parts" in the user's data folder),
// created on every call; holds config.json and the library databases.
std::filesystem::path app_data_dir();

// Reads config.json; any problem gives the default record.
AppConfig load_config();

// Writes the whole record to config.json. The caller holds the config lock.
Status save_config(const AppConfig& config);

// The record as the page sees it (keys in file order).
Json config_to_json(const AppConfig& config);

// Decodes a record sent by the page; the error is the decoder's reason.
Result<AppConfig> decode_app_config(const Json& value);

// True when an entry's bytes equal `text`.
bool list_contains(const std::vector<std::string>& list, const std::string& text);

}  // namespace qm
