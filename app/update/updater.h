#pragma once

// The application's updater: asks the release server for a newer release,
// downloads its package beside the program, checks the package's minisign
// signature against the build's key and only then installs it. Blocking
// calls; the plugin runs them on task threads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/common/result.h"
#include "app/update/release_record.h"

namespace qm::update {

struct UpdaterSettings {
  std::string release_base;  // no trailing slash
  std::string public_key;    // base64 of the minisign public-key file; empty: none
  std::string current_version;
  std::string platform;              // the key in the record's "platforms"
  std::filesystem::path install_dir; // the folder holding the program files
  bool require_https = true;         // release builds: the record and package only over https
};

// The build's settings for the release server at `release_base`
// (Endpoints::release_base): the build's key, this version, this platform
// and the folder of `program` (the running executable's path).
UpdaterSettings build_settings(std::string release_base, const std::filesystem::path& program);

// GET <release base>/releases/latest.json. Answers the record when it offers
// a version newer than the running one, none for 204 or a version that is
// not newer. Fails with a message for anything else: no key configured, an
// address that is not https where that is required, no answer, another
// status ("the release server answered 500 Internal Server Error"), a
// malformed record.
Result<std::optional<ReleaseRecord>> check_for_update(const UpdaterSettings& settings);

// One step of the download.
struct DownloadEvent {
  enum class Kind { started, progress, finished };
  Kind kind = Kind::started;
  std::optional<std::uint64_t> length;
};

// The event the page's progress channel receives for each step, and its
// payload: {"event": "Started", "data": {"contentLength": N or absent}},
// {"event": "Progress", "data": {"chunkLength": N}}, {"event": "Finished"}.
inline constexpr std::string_view kUpdateProgressEvent = "update-progress";

struct UpdateProgressData {
  std::optional<std::uint64_t> contentLength;  // Started: the package's size, when known
  std::optional<std::uint64_t> chunkLength;    // Progress: the bytes of this step
};

struct UpdateProgress {
  std::string event;                       // "Started", "Progress" or "Finished"
  std::optional<UpdateProgressData> data;  // absent for Finished
};

Json download_event_json(const DownloadEvent& event);

// First removes what killed updates left in the install folder
// (update_leftovers.h). Then streams the record's package to a temporary
// file in the install folder,
// reporting Started, Progress per chunk and Finished in order, verifies its
// signature, then installs it (update_package.h) when the version it names
// is the record's and newer than the running one. A package over
// limits::kMaxUpdatePackageBytes is refused with "the update package is
// larger than 256 MiB": at once when its declared length is over, else when
// the bytes received reach the limit. A body that breaks off fails with "the
// update download ended early", and so does one without a declared length
// whose gzip stream stops midway (the connection closed early). Every failure leaves the installed files
// untouched and removes the temporary file.
Status download_and_install(const UpdaterSettings& settings, const ReleaseRecord& release,
                            const std::function<void(const DownloadEvent&)>& on_event);

}  // namespace qm::update

namespace qm {

template <>
struct JsonRecord<update::UpdateProgressData> {
  static constexpr std::string_view name = "struct UpdateProgressData";
  static std::span<const JsonField<update::UpdateProgressData>> fields();
};

template <>
struct JsonRecord<update::UpdateProgress> {
  static constexpr std::string_view name = "struct UpdateProgress";
  static std::span<const JsonField<update::UpdateProgress>> fields();
};

}  // namespace qm
