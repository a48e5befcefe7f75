#pragma once

// What "updater.check" answers the page for a newer release: the handle the
// page shows and installs from, written by its field table.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/update/release_record.h"

namespace qm::update {

struct UpdateHandle {
  std::string version;                // the release's version
  std::string currentVersion;         // this build's version
  std::optional<std::string> date;    // the release's publication date, null without one
  std::optional<std::string> body;    // the release notes, null without them
  Json rawJson;                       // the release record as received
};

// The handle of `release` for a build of `current_version`.
UpdateHandle update_handle(const ReleaseRecord& release, const std::string& current_version);

}  // namespace qm::update

namespace qm {

template <>
struct JsonRecord<update::UpdateHandle> {
  static constexpr std::string_view name = "struct UpdateHandle";
  static std::span<const JsonField<update::UpdateHandle>> fields();
};

}  // namespace qm
