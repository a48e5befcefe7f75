#pragma once

// The keys of config.json (and of the record the page reads and saves), one
// row each, mapped to AppConfig's members in file order. The decoder, the
// encoder, the default file and the exported command table (for the page
// tests) all read this table: a new setting is one member and one row.

#include <span>
#include <string_view>

#include "app/common/json_fields.h"
#include "app/state/app_config.h"

namespace qm {

template <>
struct JsonRecord<InstalledDb> {
  static constexpr std::string_view name = "struct InstalledDb";
  static std::span<const JsonField<InstalledDb>> fields();
};

template <>
struct JsonRecord<AppConfig> {
  static constexpr std::string_view name = "struct AppConfig";
  static std::span<const JsonField<AppConfig>> fields();
};

}  // namespace qm
