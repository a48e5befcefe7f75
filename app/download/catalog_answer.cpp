// Joins the catalog with the configuration for the page's library list.
#include "app/download/catalog_answer.h"

#include <algorithm>

#include "app/common/build_info.h"
#include "app/db/parts_db.h"
#include "app/state/config_file.h"

namespace qm {

bool schema_compatible(const std::optional<std::string>& schema_version) {
  if (!schema_version) return true;
  return std::find(SUPPORTED_SCHEMA.begin(), SUPPORTED_SCHEMA.end(), *schema_version) != SUPPORTED_SCHEMA.end();
}

namespace {

bool update_available(const RemoteLibrary& entry, const AppConfig& config) {
  if (auto record = config.installed_db.find(entry.key);
      record != config.installed_db.end() && record->second.version && entry.version) {
    // Any difference counts, an older catalog version included.
    return *record->second.version != *entry.version;
  }
  if (auto recorded = config.library_versions.find(entry.key); recorded != config.library_versions.end()) {
    return entry.updated_at > recorded->second;  // byte-wise
  }
  return true;  // nothing usable recorded
}

}  // namespace

Json available_libraries(const LibraryMetadata& metadata, const AppConfig& config) {
  std::optional<std::string> highest = metadata.min_client_version;
  for (const auto& entry : metadata.databases) highest = max_version(highest, entry.min_client_version);
  const bool update_required = highest && version_lt(build::kAppVersion, *highest);

  Json libraries = Json::array();
  for (const auto& entry : metadata.databases) {
    if (!entry.parts_with_cad) continue;
    const bool installed = list_contains(config.installed_libraries, entry.key);
    const bool compatible = schema_compatible(entry.schema_version);
    Json info = Json::object();
    info["key"] = entry.key;
    info["name"] = library_display_name(entry.key);
    info["description"] = entry.description;
    info["size_mb"] = entry.size_mb;
    info["parts_total"] = entry.parts_total.value_or(0);
    info["installed"] = installed;
    info["updated_at"] = entry.updated_at;
    info["version"] = entry.version ? Json(*entry.version) : Json(nullptr);
    info["update_available"] = installed && compatible && update_available(entry, config);
    info["compatible"] = compatible;
    libraries.push_back(std::move(info));
  }

  Json answer = Json::object();
  answer["libraries"] = std::move(libraries);
  answer["update_required"] = update_required;
  answer["min_client_version"] = highest ? Json(*highest) : Json(nullptr);
  return answer;
}

}  // namespace qm
