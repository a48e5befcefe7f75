// The update handle's field table.
#include "app/update/update_handle.h"

namespace qm {

// Maps the members of UpdateHandle to their JSON keys and fills a handle from a release record.
std::span<const JsonField<update::UpdateHandle>> JsonRecord<update::UpdateHandle>::fields() {
  using update::UpdateHandle;
  // Static, because the returned span points into it.
  static constexpr JsonField<UpdateHandle> kFields[] = {
      json_field<&UpdateHandle::version>("version"),
      json_field<&UpdateHandle::currentVersion>("currentVersion"),
      json_field<&UpdateHandle::date>("date"),
      json_field<&UpdateHandle::body>("body"),
      json_field<&UpdateHandle::rawJson>("rawJson"),
  };
  return kFields;
}

namespace update {

UpdateHandle update_handle(const ReleaseRecord& release, const std::string& current_version) {
  // Filled by position: date and body share a type, so swapping them would still compile.
  return {release.version, current_version, release.pub_date, release.notes, release.raw};
}

}  // namespace update
}  // namespace qm
