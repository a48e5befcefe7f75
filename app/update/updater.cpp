// The updater's check and download-and-install (see updater.h).
#include "app/update/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "app/common/build_info.h"
#include "app/common/limits.h"
#include "app/common/text.h"
#include "app/download/catalog.h"
#include "app/download/gunzip.h"
#include "app/download/http_client.h"
#include "app/platform/file_io.h"
#include "app/platform/os_error.h"
#include "app/update/minisign.h"
#include "app/update/update_leftovers.h"
#include "app/update/update_package.h"

namespace qm::update {
namespace {

constexpr std::string_view kNoKey = "this build has no update key";
constexpr std::string_view kNotHttps = "the update address must use https";
constexpr std::string_view kCutShort = "the update download ended early";
constexpr std::string_view kNoProgramFolder = "the program's folder is unknown";

// Names the download limit in mebibytes, as the limit is written.
std::string too_large() { return "the update package is larger than " + byte_size_text(limits::kMaxUpdatePackageBytes); }

bool is_https(const std::string& url) { return url.rfind("https://", 0) == 0; }

// Removes the download's temporary file on every path out.
struct TempFile {
  std::string path;
  int fd = -1;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// Whether the package file on `fd` ends inside its gzip stream. An answer
// with neither a length nor chunks ends when the connection closes, so a
// dropped connection looks like an end; only the package's own framing
// shows it was cut.
bool ends_inside_gzip(int fd) {
  GunzipStream gzip(std::numeric_limits<std::uint64_t>::max(), [](std::string_view) { return true; });
  std::string buffer(256 * 1024, '\0');
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n <= 0) break;
    at += n;
    if (!gzip.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  return !gzip.finish() && gzip.fault() == GunzipFault::truncated;
}

}  // namespace

UpdaterSettings build_settings(std::string release_base, const std::filesystem::path& program) {
  UpdaterSettings settings;
  settings.release_base = std::move(release_base);
  settings.public_key = build::kUpdaterPublicKey;
  if constexpr (build::kDevBuild) {
    // Test runs sign their packages with a key made for the run.
    if (const char* key = std::getenv("QM_UPDATER_PUBKEY"); key && *key) settings.public_key = key;
  }
  settings.current_version = build::kAppVersion;
  settings.platform = platform_key();
  settings.install_dir = program.parent_path();
  settings.require_https = !build::kDevBuild;
  return settings;
}

Result<std::optional<ReleaseRecord>> check_for_update(const UpdaterSettings& settings) {
  if (settings.public_key.empty()) return fail(std::string(kNoKey));
  if (auto key = parse_public_key(settings.public_key); !key) return key.error();
  const std::string url = settings.release_base + "/releases/latest.json";
  if (settings.require_https && !is_https(url)) return fail(std::string(kNotHttps));
  http::Request request;
  request.url = url;
  auto response = http::fetch(request);
  if (!response) return response.error();
  if (response->head.status == 204) return std::optional<ReleaseRecord>();
  if (response->head.status != 200) {
    return fail("the release server answered " + http::status_text(response->head.status));
  }
  auto record = parse_release_record(response->body, settings.platform);
  if (!record) return record.error();
  if (!version_lt(settings.current_version, record->version)) return std::optional<ReleaseRecord>();
  return std::optional<ReleaseRecord>(std::move(*record));
}

Json download_event_json(const DownloadEvent& event) {
  UpdateProgress out;
  switch (event.kind) {
    case DownloadEvent::Kind::started: out = {"Started", UpdateProgressData{.contentLength = event.length}}; break;
    case DownloadEvent::Kind::progress:
      out = {"Progress", UpdateProgressData{.chunkLength = event.length.value_or(0)}};
      break;
    case DownloadEvent::Kind::finished: out = {"Finished", std::nullopt}; break;
  }
  return JsonCodec<UpdateProgress>::write(out);
}

Status download_and_install(const UpdaterSettings& settings, const ReleaseRecord& release,
                            const std::function<void(const DownloadEvent&)>& on_event) {
  if (settings.public_key.empty()) return fail(std::string(kNoKey));
  auto key = parse_public_key(settings.public_key);
  if (!key) return key.error();
  auto signature = parse_signature(release.signature);
  if (!signature) return signature.error();
  if (settings.require_https && !is_https(release.url)) return fail(std::string(kNotHttps));
  if (settings.install_dir.empty()) return fail(std::string(kNoProgramFolder));

  // What killed updates left goes before this one adds its own.
  (void)remove_update_leftovers(settings.install_dir);

  TempFile temp;
  temp.path = (settings.install_dir / (std::string(kPackageFilePrefix) + "XXXXXX")).string();
  temp.fd = ::mkostemp(temp.path.data(), O_CLOEXEC);
  if (temp.fd < 0) {
    temp.path.clear();
    return fail("cannot store the update: " + platform::os_error_text(errno));
  }
  // Held until the package file goes, after the installation: another
  // process's sweep leaves this update's files alone meanwhile.
  hold_package_lock(temp.fd);

  // The client enforces the limit on the body: an answer without a length
  // (or longer than its length) stops before the piece that would pass it
  // reaches the file.
  http::Request request;
  request.url = release.url;
  request.max_body_bytes = limits::kMaxUpdatePackageBytes;
  long status = 0;
  std::optional<std::uint64_t> expected;
  std::uint64_t received = 0;
  int write_error = 0;
  bool over_limit = false;
  Status streamed = http::stream(
      request,
      [&](const http::Head& head) {
        status = head.status;
        if (status != 200) return http::Next::stop;
        expected = head.content_length;
        // Refused here rather than by the client, which looks at the length
        // only after this: the page hears of no download that never starts.
        if (expected && *expected > *request.max_body_bytes) {
          over_limit = true;
          return http::Next::stop;
        }
        on_event({DownloadEvent::Kind::started, expected});
        return http::Next::proceed;
      },
      [&](std::string_view chunk) {
        if (!platform::write_fully(temp.fd, chunk)) {
          write_error = errno;
          return http::Next::stop;
        }
        received += chunk.size();
        on_event({DownloadEvent::Kind::progress, chunk.size()});
        return http::Next::proceed;
      });
  if (!streamed) {
    // The body broke off after a good head: the package is incomplete.
    const ErrorKind kind = streamed.error().kind;
    if (status == 200 && kind == ErrorKind::cut_short) return fail(std::string(kCutShort), kind);
    if (kind == ErrorKind::too_large) return fail(too_large(), kind);
    return streamed;
  }
  if (status != 200) return fail("the release server answered " + http::status_text(status));
  if (over_limit) return fail(too_large(), ErrorKind::too_large);
  if (write_error != 0) return fail("cannot store the update: " + platform::os_error_text(write_error));
  if (expected && received != *expected) return fail(std::string(kCutShort), ErrorKind::cut_short);
  if (::fsync(temp.fd) != 0) return fail("cannot store the update: " + platform::os_error_text(errno));
  if (!expected && ends_inside_gzip(temp.fd)) return fail(std::string(kCutShort));
  on_event({DownloadEvent::Kind::finished, std::nullopt});

  if (auto verified = verify_file(*key, *signature, temp.path); !verified) return verified;
  return install_package(temp.path, settings.install_dir, {release.version, settings.current_version});
}

}  // namespace qm::update

namespace qm {

std::span<const JsonField<update::UpdateProgressData>> JsonRecord<update::UpdateProgressData>::fields() {
  using update::UpdateProgressData;
  static constexpr JsonField<UpdateProgressData> kFields[] = {
      json_field_or_absent<&UpdateProgressData::contentLength>("contentLength"),
      json_field_or_absent<&UpdateProgressData::chunkLength>("chunkLength"),
  };
  return kFields;
}

std::span<const JsonField<update::UpdateProgress>> JsonRecord<update::UpdateProgress>::fields() {
  using update::UpdateProgress;
  static constexpr JsonField<UpdateProgress> kFields[] = {
      json_field<&UpdateProgress::event>("event"),
      json_field_or_absent<&UpdateProgress::data>("data"),
  };
  return kFields;
}

}  // namespace qm
