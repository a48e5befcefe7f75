// A library's header, its immutable URI and its side files.
#include "app/db/library_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/platform/file_io.h"

namespace qm {

namespace {

// Reads a library's header and length, builds the URI SQLite opens it by, and deletes leftover
// side files. The head is filled once from the disk; its two tests then look at the bytes already
// held, so after a failed or short read they answer false without touching the file again.
constexpr char kSqliteMagic[] = "SQLite format 3";  // and its NUL: 16 bytes

}  // namespace

bool LibraryFileHead::is_sqlite() const {
  return header_complete && std::memcmp(header.data(), kSqliteMagic, sizeof kSqliteMagic) == 0;
}

bool LibraryFileHead::is_wal() const { return is_sqlite() && header[18] == 2 && header[19] == 2; }

LibraryFileHead read_library_head(const std::filesystem::path& path) {
  LibraryFileHead head;
  const platform::OpenedFile opened = platform::open_regular_file(path, O_RDONLY);
  if (opened.fd < 0) {
    head.error = opened.error == EISDIR ? platform::kNotRegularFile : opened.error;
    return head;
  }
  std::size_t got = 0;
  while (got < head.header.size()) {
    // Each read asks for the bytes still lacking, at offset got, so a short read is continued. A
    // return of 0 means the file ended early: error stays 0 and header_complete stays false, which
    // tells a short file from a failed read.
    const ssize_t n = ::pread(opened.fd, head.header.data() + got, head.header.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) head.error = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.header_complete = got == head.header.size();
  struct stat info {};
  if (::fstat(opened.fd, &info) == 0) {
    head.size = static_cast<std::uint64_t>(info.st_size);
  } else if (head.error == 0) {
    // An error from the header read came first and is kept.
    head.error = errno;
  }
  ::close(opened.fd);
  return head;
}

std::string immutable_library_uri(const std::filesystem::path& path) {
  const std::string text = path.string();
  // "file:///abs" for an absolute path, so that a path starting "//" is
  // never read as an authority; "file:rel" for a relative one.
  std::string uri = text.starts_with('/') ? "file://" : "file:";
  for (const char c : text) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

void remove_library_side_files(const std::filesystem::path& path) {
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string side = path.string() + suffix;
    struct stat info {};
    if (::lstat(side.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(side.c_str());
  }
}

}  // namespace qm
