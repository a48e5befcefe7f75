// The configuration record's rows (see config_keys.h).
#include "app/state/config_keys.h"

#include <array>

namespace qm {

// Supplies two constant tables that tie JSON key strings to the members of InstalledDb and
// AppConfig, each returned as a span over a function-local static array. The static storage keeps
// the span valid after the call.
std::span<const JsonField<InstalledDb>> JsonRecord<InstalledDb>::fields() {
  static constexpr std::array kFields = {
      json_field<&InstalledDb::version>("version"),
      json_field<&InstalledDb::updated_at>("updated_at"),
      json_field<&InstalledDb::schema_version>("schema_version"),
      json_field<&InstalledDb::min_client_version>("min_client_version"),
  };
  return kFields;
}

std::span<const JsonField<AppConfig>> JsonRecord<AppConfig>::fields() {
  // The array's element type and length are deduced from the rows, so every row has to come out as
  // the same type even though the members differ. Only installed_libraries passes the required
  // flag; the other rows keep json_field's default.
  static constexpr std::array kFields = {
      json_field<&AppConfig::kicad_path>("kicad_path"),
      json_field<&AppConfig::kicad_version>("kicad_version"),
      json_field<&AppConfig::installed_libraries>("installed_libraries", /*required=*/true),
      json_field<&AppConfig::recent_projects>("recent_projects"),
      json_field<&AppConfig::auto_update_app>("auto_update_app"),
      json_field<&AppConfig::auto_update_db>("auto_update_db"),
      json_field<&AppConfig::library_versions>("library_versions"),
      json_field<&AppConfig::installed_db>("installed_db"),
      json_field<&AppConfig::import_link_mouser>("import_link_mouser"),
      json_field<&AppConfig::import_link_digikey>("import_link_digikey"),
      json_field<&AppConfig::import_field_lcsc>("import_field_lcsc"),
  };
  return kFields;
}

}  // namespace qm
