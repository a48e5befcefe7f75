#pragma once

// The transfer of one library file: resolve and check the URL, stream the
// answer into a temporary file beside the destination, report progress,
// check the complete file, and move it into place. Knows nothing of
// libraries, the application state or the configuration; download_library
// (app/commands) passes in what it needs. Also the throttle that turns the
// per-chunk count into the page's progress events.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/common/limits.h"
#include "app/common/result.h"

namespace qm {

// Fixed texts.
inline constexpr std::string_view kUrlNotPermitted = "Download URL is not permitted: ";
inline constexpr std::string_view kDownloadFailedStatus = "library download failed: HTTP ";
inline constexpr std::string_view kDownloadFailedSize = "library download failed: received ";

struct DownloadOptions {
  // Runs on the complete, closed temporary file before it takes the
  // destination's name. A failure deletes the temporary file, leaves the
  // destination as it was and is the download's failure.
  std::function<Status(const std::filesystem::path& temporary)> verify;
  // The length the catalog gives, when it gives one: an answer announcing
  // or delivering another length fails with "library download failed:
  // received <n> bytes, but the catalog lists <size>" before anything is
  // replaced (a longer body is cut off at the size).
  std::optional<std::uint64_t> expected_bytes;
  // The most bytes taken in any case: a longer answer fails with "answer
  // larger than the <limit> limit from url (<url>)" (http::too_large_error),
  // refused at its head when its length says so, else at the chunk that
  // would pass it.
  std::uint64_t max_bytes = limits::kMaxLibraryDownloadBytes;
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds stall_timeout{120'000};
};

// Downloads `url` to `dest`. A url that begins with "http" is absolute; any
// other text is appended to `api_base` (the parts API server's address, no
// trailing slash). The resolved URL must begin with `api_base` followed by
// "/", else it fails with "Download URL is not permitted: <url>" and nothing
// is requested; so must every redirect target, checked before it is
// requested, with the same message naming that target. An answer outside
// 200-299 fails with "library download failed: HTTP <code> <phrase>" before
// a file is created. The body goes to a temporary file of its own in dest's
// folder (platform::create_temporary_file), so two transfers never share
// one. on_progress gets the byte count after every chunk written.
// Failures: the HTTP client's text, the file system's text ("<message> (os
// error N)"), or verify's. After a failed transfer or check the temporary
// file is gone and dest untouched; after a failed rename the temporary file
// stays. Blocks; call it from a worker thread.
Status download_file(const std::string& api_base, const std::string& url, const std::filesystem::path& dest,
                     const std::function<void(std::uint64_t downloaded)>& on_progress,
                     const DownloadOptions& options = {});

// Thins the per-chunk byte count out to what the page can show: the first
// count, then one whenever the whole percentage of `total` grows (past 100 %
// too), or, without a total, once per MiB; finish() sends the last count if
// it was not sent. At most a few hundred events for any size.
class ProgressThrottle {
 public:
  ProgressThrottle(std::uint64_t total, std::function<void(std::uint64_t downloaded)> emit)
      : total_(total), emit_(std::move(emit)) {}

  void update(std::uint64_t downloaded);
  void finish();

 private:
  std::uint64_t step_of(std::uint64_t downloaded) const;

  std::uint64_t total_;
  std::function<void(std::uint64_t)> emit_;
  bool any_sent_ = false;
  std::uint64_t last_step_ = 0;
  std::uint64_t last_seen_ = 0;
  std::uint64_t last_sent_ = 0;
};

}  // namespace qm
