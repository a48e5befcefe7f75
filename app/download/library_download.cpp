// Library file transfer: streamed into a temporary file with plain POSIX
// writes, synced to disk, checked, then renamed over the destination, so an
// installed library is replaced only by a complete file that passed the check.
#include "app/download/library_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/common/url_text.h"
#include "app/common/utf8.h"
#include "app/download/http_client.h"
#include "app/logging/log.h"
#include "app/platform/file_io.h"
#include "app/platform/os_error.h"

namespace qm {

namespace fs = std::filesystem;

namespace {



// The temporary file while it is written, created exclusively with a name
// of its own beside the destination; closes (without syncing) on every path
// out.
class TempFile {
 public:
  ~TempFile() { close(); }

  Status create(const fs::path& folder) {
    auto made = platform::create_temporary_file(folder);
    if (!made) return made.error();
    fd_ = made->fd;
    ::fchmod(fd_, 0644);  // as any other file the user makes
    path_ = made->path;
    return ok_status();
  }
  bool is_open() const { return fd_ >= 0; }
  bool created() const { return !path_.empty(); }
  const fs::path& path() const { return path_; }

  Status write(std::string_view data) {
    if (!platform::write_fully(fd_, data)) return fail(platform::os_error_text(errno));
    return ok_status();
  }

  // Waits until every write has reached the disk, then closes.
  Status sync_and_close() {
    if (::fsync(fd_) != 0) return fail(platform::os_error_text(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(platform::os_error_text(errno));
    return ok_status();
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  fs::path path_;
};

// "library download failed: received <n> bytes, but the catalog lists
// <expected>" ("more than" once the transfer was cut short for it).
std::string size_message(std::uint64_t received, std::uint64_t expected, bool at_least = false) {
  return std::string(kDownloadFailedSize) + (at_least ? "more than " + std::to_string(expected) : std::to_string(received)) +
         " bytes, but the catalog lists " + std::to_string(expected);
}

// "Download URL is not permitted: <url>" for a URL outside the parts API
// server's address, none for one inside it.
std::optional<std::string> refuse_outside(const std::string& api_base, const std::string& url) {
  if (is_on_server(api_base, url)) return std::nullopt;
  return std::string(kUrlNotPermitted) + url_for_display(url);
}

// The answer's way into the temporary file: the head checked (a success,
// the catalog's length) before a file is made, each chunk counted, checked
// against the catalog's length and written. What stops the transfer is kept
// as `failure`.
class DownloadSink {
 public:
  DownloadSink(const fs::path& dest, const DownloadOptions& options,
               const std::function<void(std::uint64_t)>& on_progress)
      : dest_(dest), options_(options), on_progress_(on_progress) {}

  http::Next accept_head(const http::Head& head) {
    // An error page must never take the place of a library.
    if (head.status < 200 || head.status > 299)
      return stop(std::string(kDownloadFailedStatus) + http::status_text(head.status));
    total_ = head.content_length.value_or(0);
    if (options_.expected_bytes && head.content_length && *head.content_length != *options_.expected_bytes)
      return stop(size_message(*head.content_length, *options_.expected_bytes));
    if (dest_.has_parent_path()) {
      std::error_code ec;
      fs::create_directories(dest_.parent_path(), ec);
      if (ec) return stop(platform::os_error_text(ec));
    }
    if (auto created = file_.create(dest_.has_parent_path() ? dest_.parent_path() : fs::path(".")); !created)
      return stop(created.error().message);
    return http::Next::proceed;
  }

  http::Next write_chunk(std::string_view chunk) {
    // More than the catalog's size is never the library it lists.
    if (options_.expected_bytes && downloaded_ + chunk.size() > *options_.expected_bytes)
      return stop(size_message(downloaded_ + chunk.size(), *options_.expected_bytes, true));
    if (auto written = file_.write(chunk); !written) return stop(written.error().message);
    downloaded_ += chunk.size();
    if (on_progress_) on_progress_(downloaded_);
    log_progress();
    return http::Next::proceed;
  }

  // After the transfer: the complete file synced and closed, or why not
  // (the temporary file is then gone).
  Status finish(const Status& transfer) {
    std::optional<std::string> failure = failure_;
    if (!failure && !transfer) failure = transfer.error().message;
    if (!failure && options_.expected_bytes && downloaded_ != *options_.expected_bytes)
      failure = size_message(downloaded_, *options_.expected_bytes);
    // A 2xx answer always reaches the head callback; guard all the same.
    if (!failure && !file_.created()) failure = std::string(http::kDecodeError);
    if (!failure) {
      if (auto synced = file_.sync_and_close(); !synced) failure = synced.error().message;
    }
    file_.close();
    if (!failure) return ok_status();
    remove_temporary();
    return fail(*failure);
  }

  void remove_temporary() const {
    if (!file_.created()) return;
    std::error_code ignored;
    fs::remove(file_.path(), ignored);
  }

  const fs::path& temporary() const { return file_.path(); }
  std::uint64_t downloaded() const { return downloaded_; }

 private:
  http::Next stop(std::string why) {
    failure_ = std::move(why);
    return http::Next::stop;
  }

  // A DEBUG event at each tenth of the announced length.
  void log_progress() {
    if (total_ == 0) return;
    const std::uint64_t tenth = static_cast<std::uint64_t>(static_cast<unsigned __int128>(downloaded_) * 10 / total_);
    if (tenth <= last_tenth_) return;
    last_tenth_ = tenth;
    logging::debug(logging::kDownload, "download progress",
                   {logging::display("pct", tenth * 10), logging::display("downloaded", downloaded_),
                    logging::display("total", total_)});
  }

  const fs::path& dest_;
  const DownloadOptions& options_;
  const std::function<void(std::uint64_t)>& on_progress_;
  TempFile file_;
  std::optional<std::string> failure_;  // a status or file failure that stopped the transfer
  std::uint64_t total_ = 0;
  std::uint64_t downloaded_ = 0;
  std::uint64_t last_tenth_ = 0;
};

// The complete temporary file checked by `verify` and moved to `dest`; a
// failed check removes it.
Status put_in_place(const fs::path& temporary, const fs::path& dest, const DownloadOptions& options) {
  if (options.verify) {
    if (auto checked = options.verify(temporary); !checked) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return checked.error();
    }
  }
  std::error_code ec;
  fs::rename(temporary, dest, ec);
  if (ec) return fail(platform::os_error_text(ec));
  return ok_status();
}

}  // namespace

Status download_file(const std::string& api_base, const std::string& url, const fs::path& dest,
                     const std::function<void(std::uint64_t)>& on_progress, const DownloadOptions& options) {
  const logging::Stopwatch stopwatch;
  logging::Span span("download_file", {logging::text("url", url_for_display(url)), logging::display("dest", utf8::path_text(dest))});

  const std::string resolved = url.rfind("http", 0) == 0 ? url : api_base + url;
  if (auto refused = refuse_outside(api_base, resolved)) return logging::fail_logged(logging::kDownload, *refused);

  http::Request request;
  request.url = resolved;
  request.connect_timeout = options.connect_timeout;
  request.stall_timeout = options.stall_timeout;
  request.max_body_bytes = options.max_bytes;
  // A redirect is a URL like any other: each hop must stay on the server.
  request.check_redirect = [&](const std::string& next) { return refuse_outside(api_base, next); };

  DownloadSink sink(dest, options, on_progress);
  const Status transfer = http::stream(
      request, [&](const http::Head& head) { return sink.accept_head(head); },
      [&](std::string_view chunk) { return sink.write_chunk(chunk); });
  if (Status complete = sink.finish(transfer); !complete) return logging::fail_logged(logging::kDownload, complete.error());
  if (Status placed = put_in_place(sink.temporary(), dest, options); !placed)
    return logging::fail_logged(logging::kDownload, placed.error());

  logging::debug(logging::kDownload, "download complete",
                 {logging::display("bytes", sink.downloaded()),
                  logging::display("elapsed_s", stopwatch.elapsed_s())});
  return ok_status();
}

std::uint64_t ProgressThrottle::step_of(std::uint64_t downloaded) const {
  if (total_ == 0) return downloaded >> 20;  // MiB
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(downloaded) * 100 / total_);
}

void ProgressThrottle::update(std::uint64_t downloaded) {
  last_seen_ = downloaded;
  const std::uint64_t step = step_of(downloaded);
  if (any_sent_ && step <= last_step_) return;
  any_sent_ = true;
  last_step_ = step;
  last_sent_ = downloaded;
  emit_(downloaded);
}

void ProgressThrottle::finish() {
  if (any_sent_ && last_sent_ == last_seen_) return;
  if (!any_sent_ && last_seen_ == 0) return;
  any_sent_ = true;
  last_sent_ = last_seen_;
  emit_(last_seen_);
}

}  // namespace qm
