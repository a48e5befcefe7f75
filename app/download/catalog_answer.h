#pragma once

// The answer of get_available_libraries: the catalog joined with what the
// configuration records about the installed libraries.

#include "app/common/json.h"
#include "app/download/catalog.h"
#include "app/state/app_config.h"

namespace qm {

// The AvailableLibraries object: {libraries, update_required,
// min_client_version}. Each listed entry is a LibraryInfo {key, name,
// description, size_mb, parts_total, installed, updated_at, version,
// update_available, compatible}, in catalog order; entries without
// parts_with_cad are left out (their minimum client version still counts).
// Pure: reads only its arguments.
Json available_libraries(const LibraryMetadata& metadata, const AppConfig& config);

// Whether this build reads a library of the given schema version (none: a
// legacy library, accepted).
bool schema_compatible(const std::optional<std::string>& schema_version);

}  // namespace qm
