#pragma once

// The library commands: the catalog of libraries to download, downloading,
// deleting and reporting on one installed library. Downloads and the
// catalog live in app/download, the library map in app/state.

#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/event_sink.h"
#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/common/result.h"
#include "app/state/app_state.h"

namespace qm {

// A library that cannot be read (AppState::library_damage) carries a
// member "damaged" with the reason, at the end of its catalog entry and of
// its status; the answers of the others are as they were.
//
// Tasks: they run on a worker thread and may wait on the network, the
// parts API server at `api_base` (Endpoints::api_base).
Result<Json> get_available_libraries(AppState& state, const std::string& api_base);
Result<Json> download_library(AppState& state, const std::string& api_base, const std::string& key,
                              const EventSink& emit);
Result<Json> delete_library(AppState& state, const std::string& key);

// In place.
Result<Json> get_library_status(AppState& state, const std::string& key);

// The event a download sends as its file arrives, and its payload: how much
// of library `key` has arrived (`phase` "downloading").
inline constexpr std::string_view kDownloadProgressEvent = "download-progress";

struct DownloadProgress {
  std::string key;
  std::string phase;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
};

template <>
struct JsonRecord<DownloadProgress> {
  static constexpr std::string_view name = "struct DownloadProgress";
  static std::span<const JsonField<DownloadProgress>> fields();
};

// What get_library_status answers, members in the order written.
struct LibraryStatus {
  std::string key;
  bool installed = false;
  double size_mb = 0;
  std::string path;
  std::optional<std::string> damaged;  // written only for a library that cannot be read
};

template <>
struct JsonRecord<LibraryStatus> {
  static constexpr std::string_view name = "struct LibraryStatus";
  static std::span<const JsonField<LibraryStatus>> fields();
};

Json to_json(const LibraryStatus& status);

}  // namespace qm
