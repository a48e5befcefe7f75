// Joins the catalog with the configuration for the page's library list.
#include "app/download/catalog_answer.h"

#include <algorithm>

#include "app/common/build_info.h"
#include "app/db/parts_db.h"
#include "app/state/config_file.h"

namespace qm {

bool schema_compatible(const std::optional<std::string>& schema_version) {
  if (!schema_version) return true;
  // Compared as text, not as a number, so "3" does not match a listed "0003".
  return std::find(SUPPORTED_SCHEMA.begin(), SUPPORTED_SCHEMA.end(), *schema_version) != SUPPORTED_SCHEMA.end();
}

namespace {

// Decides from the best record there is: the two versions when both the record and the catalog
// have one, else the recorded date, else true. The caller asks only for installed, compatible
// libraries.
bool update_available(const RemoteLibrary& entry, const AppConfig& config) {
  if (auto record = config.installed_db.find(entry.key);
      record != config.installed_db.end() && record->second.version && entry.version) {
    // Any difference counts, an older catalog version included.
    return *record->second.version != *entry.version;
  }
  if (auto recorded = config.library_versions.find(entry.key); recorded != config.library_versions.end()) {
    // "2026-02-01T" is greater than "2026-02-01" because a longer text with the same start sorts
    // higher; the order follows time only while both texts share one format.
    return entry.updated_at > recorded->second;  // byte-wise
  }
  return true;  // nothing usable recorded
}

}  // namespace

std::span<const JsonField<LibraryInfo>> JsonRecord<LibraryInfo>::fields() {
  // Table order is the order of the keys written. Being static, the table outlives the call, as
  // the returned span needs.
  static constexpr JsonField<LibraryInfo> kFields[] = {
      json_field<&LibraryInfo::key>("key"),
      json_field<&LibraryInfo::name>("name"),
      json_field<&LibraryInfo::description>("description"),
      json_field<&LibraryInfo::size_mb>("size_mb"),
      json_field<&LibraryInfo::parts_total>("parts_total"),
      json_field<&LibraryInfo::installed>("installed"),
      json_field<&LibraryInfo::updated_at>("updated_at"),
      json_field<&LibraryInfo::version>("version"),
      json_field<&LibraryInfo::update_available>("update_available"),
      json_field<&LibraryInfo::compatible>("compatible"),
      json_field_or_absent<&LibraryInfo::damaged>("damaged"),
  };
  return kFields;
}

std::span<const JsonField<AvailableLibraries>> JsonRecord<AvailableLibraries>::fields() {
  static constexpr JsonField<AvailableLibraries> kFields[] = {
      json_field<&AvailableLibraries::libraries>("libraries"),
      json_field<&AvailableLibraries::update_required>("update_required"),
      json_field<&AvailableLibraries::min_client_version>("min_client_version"),
  };
  return kFields;
}

AvailableLibraries available_libraries(const LibraryMetadata& metadata, const AppConfig& config) {
  AvailableLibraries answer;
  std::optional<std::string> highest = metadata.min_client_version;
  // Runs over the hidden entries too, so it stays apart from the loop below. On a tie the earlier
  // text stays: "0.4" then "0.4.0" gives "0.4".
  for (const auto& entry : metadata.databases) highest = max_version(highest, entry.min_client_version);
  answer.update_required = highest && version_lt(build::kAppVersion, *highest);
  answer.min_client_version = highest;

  for (const auto& entry : metadata.databases) {
    // Tests that the count is there, not its value: an entry with 0 is still listed.
    if (!entry.parts_with_cad) continue;
    LibraryInfo info;
    info.key = entry.key;
    info.name = library_display_name(entry.key);
    info.description = entry.description;
    info.size_mb = entry.size_mb;
    info.parts_total = entry.parts_total.value_or(0);
    info.installed = list_contains(config.installed_libraries, entry.key);
    info.updated_at = entry.updated_at;
    info.version = entry.version;
    info.compatible = schema_compatible(entry.schema_version);
    // Needs installed and compatible set above; an incompatible library is never offered an
    // update, whatever was recorded.
    info.update_available = info.installed && info.compatible && update_available(entry, config);
    answer.libraries.push_back(std::move(info));
  }
  return answer;
}

Json to_json(const AvailableLibraries& answer) { return JsonCodec<AvailableLibraries>::write(answer); }

}  // namespace qm
