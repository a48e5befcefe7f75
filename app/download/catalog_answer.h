#pragma once

// The answer of get_available_libraries: the catalog joined with what the
// configuration records about the installed libraries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/download/catalog.h"
#include "app/state/app_config.h"

namespace qm {

// One offered library as the page lists it, members in the order written.
struct LibraryInfo {
  std::string key;
  std::string name;
  std::string description;
  double size_mb = 0;
  std::uint64_t parts_total = 0;  // 0 when the catalog gives none
  bool installed = false;
  std::string updated_at;
  std::optional<std::string> version;
  bool update_available = false;
  bool compatible = false;
  // Installed but unreadable: why. Written only then.
  std::optional<std::string> damaged;
};

struct AvailableLibraries {
  std::vector<LibraryInfo> libraries;
  bool update_required = false;
  std::optional<std::string> min_client_version;
};

template <>
struct JsonRecord<LibraryInfo> {
  static constexpr std::string_view name = "struct LibraryInfo";
  static std::span<const JsonField<LibraryInfo>> fields();
};
template <>
struct JsonRecord<AvailableLibraries> {
  static constexpr std::string_view name = "struct AvailableLibraries";
  static std::span<const JsonField<AvailableLibraries>> fields();
};

// The catalog's entries in catalog order, without damage (the library
// commands know which installed library cannot be read); entries without
// parts_with_cad are left out (their minimum client version still counts).
// Pure: reads only its arguments.
AvailableLibraries available_libraries(const LibraryMetadata& metadata, const AppConfig& config);

// {libraries, update_required, min_client_version}.
Json to_json(const AvailableLibraries& answer);

// Whether this build reads a library of the given schema version (none: a
// legacy library, accepted).
bool schema_compatible(const std::optional<std::string>& schema_version);

}  // namespace qm
