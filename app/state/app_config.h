#pragma once

// The application's configuration as the program holds it: the KiCad
// installation, installed libraries and their versions, recent projects and
// the settings switches. Reading and writing config.json lives in
// config_file.h.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

// What the catalog said about one installed copy of a library.
struct InstalledDb {
  std::optional<std::string> version;
  std::optional<std::string> updated_at;
  std::optional<std::string> schema_version;
  std::optional<std::string> min_client_version;

  bool operator==(const InstalledDb&) const = default;
};

// The record stored as config.json; fields in file order.
struct AppConfig {
  std::optional<std::string> kicad_path;
  std::optional<std::string> kicad_version;
  std::vector<std::string> installed_libraries;
  std::vector<std::string> recent_projects;
  bool auto_update_app = false;
  bool auto_update_db = false;
  std::unordered_map<std::string, std::string> library_versions;
  std::unordered_map<std::string, InstalledDb> installed_db;
  bool import_link_mouser = true;
  bool import_link_digikey = true;
  bool import_field_lcsc = true;

  bool operator==(const AppConfig&) const = default;
};

}  // namespace qm
