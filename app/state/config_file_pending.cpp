// Placeholder until the configuration file lands.
#include "app/state/config_file.h"

#include <algorithm>

namespace qm {

// Stands in for the configuration file without touching the disk: loading gives the default
// record, saving always fails, and the JSON conversions ignore their input, while list_contains
// does compare the entries.
std::filesystem::path app_data_dir() { return "."; }
AppConfig load_config() { return {}; }
Status save_config(const AppConfig&) { return fail("configuration file is not available in this build"); }
Json config_to_json(const AppConfig&) { return Json::object(); }
Result<AppConfig> decode_app_config(const Json&) { return AppConfig{}; }
bool list_contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace qm
