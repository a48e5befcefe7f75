// The library commands: the catalog for the page, download and
// installation, removal and status. The transfer itself is
// download_file's (app/download); these bodies add the catalog checks, the
// library map and the configuration record.
//
// Locks: the libraries lock and the configuration lock are never held
// together, and neither is held across network or file work, except that
// get_library_status holds the configuration lock for its two metadata reads.
#include "app/commands/library_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <set>
#include <shared_mutex>

#include "app/common/build_info.h"
#include "app/common/utf8.h"
#include "app/db/kept_search.h"
#include "app/db/library_check.h"
#include "app/db/library_file.h"
#include "app/db/library_key.h"
#include "app/db/open_parts_db.h"
#include "app/db/parts_db.h"
#include "app/download/catalog.h"
#include "app/download/catalog_answer.h"
#include "app/download/library_download.h"
#include "app/logging/log.h"
#include "app/platform/os_error.h"
#include "app/state/config_file.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLibrarySuffix = ".sqlite3";
// The install's phases, in their order, as the progress events name them:
// the transfer, then the search data built from the new file and kept.
constexpr std::string_view kDownloadingPhase = "downloading";
constexpr std::string_view kPreparingPhase = "preparing";

void emit_progress(const EventSink& emit, const std::string& key, std::string_view phase, std::uint64_t done,
                   std::uint64_t total) {
  if (!emit) return;
  emit(std::string(kDownloadProgressEvent),
       JsonCodec<DownloadProgress>::write(
           {.key = key, .phase = std::string(phase), .downloaded = done, .total = total}));
}


fs::path library_file(const fs::path& data_dir, const std::string& key) {
  return data_dir / (key + std::string(kLibrarySuffix));
}

// A key claimed in the state's running downloads, released when it ends.
struct DownloadClaim {
  ActiveDownloads& downloads;
  std::string key;
  ~DownloadClaim() { downloads.release(key); }
};

std::string version_message(const std::string& required) {
  return "This parts library requires QuillMar Parts " + required + " or newer, but you're running " +
         build::kAppVersion + ". Please update the app, then try again.";
}

bool plain_file_name(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

// Notes the damage (the reason) of each listed library that cannot be read.
void add_damage(AppState& state, std::vector<LibraryInfo>& libraries) {
  std::shared_lock lock(state.libraries_lock);
  for (auto& entry : libraries) entry.damaged = state.library_damage(entry.key);
}

}  // namespace

Result<Json> get_available_libraries(AppState& state, const std::string& api_base) {
  auto metadata = fetch_metadata(api_base);
  if (!metadata) return metadata.error();
  AvailableLibraries answer;
  {
    std::lock_guard lock(state.config_lock);
    answer = available_libraries(*metadata, state.config);
  }
  add_damage(state, answer.libraries);
  return to_json(answer);
}

namespace {

// The first catalog entry of `key`, once it passes the checks made before
// anything is downloaded: the app's version, the schema and a plain file
// name; the first failure's message.
Result<const RemoteLibrary*> acceptable_entry(const LibraryMetadata& metadata, const std::string& key) {
  const auto found = std::find_if(metadata.databases.begin(), metadata.databases.end(),
                                  [&](const RemoteLibrary& candidate) { return candidate.key == key; });
  if (found == metadata.databases.end()) return fail("Database '" + key + "' not found in metadata");
  const RemoteLibrary& entry = *found;
  if (auto required = max_version(metadata.min_client_version, entry.min_client_version);
      required && version_lt(build::kAppVersion, *required)) {
    return fail(version_message(*required));
  }
  if (!schema_compatible(entry.schema_version)) return fail(schema_message(*entry.schema_version));
  if (!plain_file_name(entry.filename)) return fail("Invalid filename in metadata: " + entry.filename);
  return &entry;
}

// The page's "download-progress" events for `key`, as many as the throttle
// lets through.
ProgressThrottle progress_events(const std::string& key, std::uint64_t total, const EventSink& emit) {
  return ProgressThrottle(total, [key, total, &emit](std::uint64_t downloaded) {
    emit_progress(emit, key, kDownloadingPhase, downloaded, total);
  });
}

// The complete file must be a library every search can use before it may
// replace the installed one.
Status verify_download(const fs::path& temporary) {
  Status result = check_usable_library(temporary);
  // Nothing writes an installed library in place, ever: it is replaced by
  // a rename. Read-only, it refuses a copy or a cut over it too.
  if (result) (void)::chmod(temporary.c_str(), 0444);
  return result;
}

// Records the installation of `entry` under `key` in the configuration and
// saves it; the save's failure.
Status record_installation(AppState& state, const std::string& key, const RemoteLibrary& entry) {
  std::lock_guard lock(state.config_lock);
  AppConfig& config = state.config;
  if (!list_contains(config.installed_libraries, key)) config.installed_libraries.push_back(key);
  config.library_versions[key] = entry.updated_at;
  config.installed_db[key] = InstalledDb{entry.version, entry.updated_at, entry.schema_version, entry.min_client_version};
  return save_config(config);
}

}  // namespace

Result<Json> download_library(AppState& state, const std::string& api_base, const std::string& key,
                              const EventSink& emit) {
  const logging::Stopwatch stopwatch;
  if (auto checked = check_library_key(key); !checked) return checked.error();
  if (!state.downloads.claim(key)) return fail(key + " is already downloading");
  DownloadClaim claim{state.downloads, key};

  auto metadata = fetch_metadata(api_base);
  if (!metadata) return metadata.error();
  const fs::path data_dir = app_data_dir();
  auto accepted = acceptable_entry(*metadata, key);
  if (!accepted) return accepted.error();
  const RemoteLibrary* entry = *accepted;

  // The file is named for the key, whatever the catalog's file name: start-up,
  // the status and the removal look for it under that name.
  const fs::path dest = library_file(data_dir, key);
  logging::info(logging::kCommands, "downloading library",
                {logging::display("dest", utf8::path_text(dest)),
                 logging::display("size_bytes", entry->size_bytes),
                 logging::text("version", entry->version.value_or("unversioned"))});

  ProgressThrottle progress = progress_events(key, entry->size_bytes, emit);
  DownloadOptions options;
  options.verify = verify_download;
  if (entry->size_bytes > 0) options.expected_bytes = entry->size_bytes;
  if (auto downloaded = download_file(api_base, entry->download_url, dest, [&](std::uint64_t n) { progress.update(n); }, options);
      !downloaded) {
    return downloaded.error();
  }
  progress.finish();
  remove_library_side_files(dest);  // an older build's, of the file replaced

  auto opened = open_parts_db(dest);
  if (!opened) return opened.error();
  // The kept search data of the file just replaced describes it no more.
  remove_kept_search(dest);

  // Recorded at once after the file is in place, before the warm-up: a
  // stop in between leaves a file the record does not list, which start-up
  // then records again; the shorter that stretch, the rarer.
  const Status saved = record_installation(state, key, *entry);

  // Warmed as start-up warms the installed libraries, so the new copy's
  // first searches and its unfiltered counts are as fast as later ones
  // (three to four seconds at a million parts, against minutes of
  // download), and its search data kept for the next start: the install's
  // last phase. The old copy serves queries meanwhile.
  std::shared_ptr<PartsDb> installed = std::move(*opened);
  prepare_library_search(*installed, dest, [&](std::uint64_t done, std::uint64_t all) {
    emit_progress(emit, key, kPreparingPhase, done, all);
  });
  // The old copy served queries until the swap; its answers go with it.
  // Put in place even when the record could not be saved: the library is
  // searchable for the rest of the run.
  state.install_library(key, std::move(installed)).reset();
  if (!saved) return saved.error();

  logging::info(logging::kCommands, "library installed",
                {logging::display("elapsed_s", stopwatch.elapsed_s())});
  return Json(nullptr);
}

Result<Json> delete_library(AppState& state, const std::string& key) {
  if (auto checked = check_library_key(key); !checked) return checked.error();

  const fs::path data_dir = app_data_dir();
  state.remove_library(key).reset();  // closes the connection, drops its answers

  const fs::path path = library_file(data_dir, key);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (::unlink(path.c_str()) != 0) return fail(platform::os_error_text(errno));
  }
  remove_library_side_files(path);  // an older build's
  remove_kept_search(path);

  {
    std::lock_guard lock(state.config_lock);
    AppConfig& config = state.config;
    std::erase(config.installed_libraries, key);
    config.library_versions.erase(key);
    config.installed_db.erase(key);
    if (auto saved = save_config(config); !saved) return saved.error();
  }

  logging::info(logging::kCommands, "library deleted");
  return Json(nullptr);
}

Result<Json> get_library_status(AppState& state, const std::string& key) {
  if (auto checked = check_library_key(key); !checked) return checked.error();

  std::optional<std::string> damage;
  {
    std::shared_lock libraries(state.libraries_lock);
    damage = state.library_damage(key);
  }
  std::lock_guard lock(state.config_lock);
  const fs::path path = library_file(app_data_dir(), key);
  const bool installed = list_contains(state.config.installed_libraries, key);
  double size_mb = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (::stat(path.c_str(), &st) != 0) return fail(platform::os_error_text(errno));
    size_mb = static_cast<double>(static_cast<std::uint64_t>(st.st_size)) / 1048576.0;
  }

  return to_json(LibraryStatus{key, installed, size_mb, utf8::path_text(path), damage});
}

std::span<const JsonField<DownloadProgress>> JsonRecord<DownloadProgress>::fields() {
  static constexpr JsonField<DownloadProgress> kFields[] = {
      json_field<&DownloadProgress::key>("key"),
      json_field<&DownloadProgress::phase>("phase"),
      json_field<&DownloadProgress::downloaded>("downloaded"),
      json_field<&DownloadProgress::total>("total"),
  };
  return kFields;
}

std::span<const JsonField<LibraryStatus>> JsonRecord<LibraryStatus>::fields() {
  static constexpr JsonField<LibraryStatus> kFields[] = {
      json_field<&LibraryStatus::key>("key"),
      json_field<&LibraryStatus::installed>("installed"),
      json_field<&LibraryStatus::size_mb>("size_mb"),
      json_field<&LibraryStatus::path>("path"),
      json_field_or_absent<&LibraryStatus::damaged>("damaged"),
  };
  return kFields;
}

Json to_json(const LibraryStatus& status) { return JsonCodec<LibraryStatus>::write(status); }

}  // namespace qm
