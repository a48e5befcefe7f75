#pragma once

// Whole-buffer reads and writes on an open file descriptor, for the modules
// that handle files through POSIX calls (the log, the config file, the
// import), and the one open of the files we read or lock, which never waits
// on what is not a regular file. Syncing and closing stay with the caller,
// and so does the message: a failure leaves errno set for the caller's own
// error text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "app/common/result.h"

namespace qm::platform {

// Writes all of `data` to `fd`, writing again after a short write and after
// a write a signal interrupted (one write call, normally). True once every
// byte is written; false on the first failing write, with errno saying why.
// Calls nothing but write(2), so the panic path may use it in a signal
// handler.
bool write_fully(int fd, std::string_view data);

// Appends what `fd` holds from its position to its end to `out`, reading
// again after a read a signal interrupted. True at the end of the file;
// false on the first failing read, with errno saying why and what was read
// before it already appended.
bool read_fully(int fd, std::string& out);

// Hands what the file at `path` holds to `take`, in order, in pieces of at
// most 64 KiB (never an empty one), reading again after a read a signal
// interrupted. `take` returns false to stop reading early. 0 at the end of
// the file or when `take` stopped, or the errno of the failing open or read
// (ENOENT for a missing file), or kNotRegularFile (below), with what came
// before already handed over.
// For files read piece by piece (a signature check hashing a package).
int read_file_pieces(const std::filesystem::path& path, const std::function<bool(std::string_view)>& take);

// What read_file gives for a path that names something other than a regular
// file or a folder (a FIFO, a device, a socket, or a link to one): such a
// thing is refused at once, never waited on or read. Outside errno's range.
inline constexpr int kNotRegularFile = -1;

// The one open of a file we read or lock (a library, its header, the
// configuration, the data folder's lock): `flags` as open(2) takes them,
// O_CLOEXEC added, and O_NONBLOCK for the open alone, so that a FIFO is never
// waited on; reads of the regular file it gives never wait anyway. Only a
// regular file is kept open: a folder gives EISDIR, anything else (a FIFO, a
// device, a socket, or a link to one) kNotRegularFile, its descriptor closed
// at once. `fd` is -1 on failure, `error` the errno (or kNotRegularFile).
struct OpenedFile {
  int fd = -1;
  int error = 0;
};
OpenedFile open_regular_file(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Reads the whole regular file at `path` into `out` (replacing what it
// held). 0, or the errno of the failing open or read (ENOENT for a missing
// file, EISDIR for a folder), or kNotRegularFile, or EFBIG as soon as the
// file has given more than `max_bytes` (nothing more is read, so a file that
// grows while it is read is not taken whole either).
int read_file(const std::filesystem::path& path, std::string& out,
              std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// The words for a failure of read_file with the same `max_bytes`: "not a
// regular file", "the file is larger than 64 MiB" (EFBIG), or the system's
// text.
std::string read_failure_text(int error, std::uint64_t max_bytes);

// Creates or truncates `path` (mode 0644 for a new file) and writes all of
// `data` to it. 0, or the errno of the failing open, write or close.
int write_file(const std::filesystem::path& path, std::string_view data);

// Writes `data` to a temporary file beside `target` (keeping the mode of the
// file it replaces), flushes it to disk and renames it over `target`, so
// `target` holds either the old or the new content, never a partial one.
// When `target` is a symbolic link, the file it finally points to is the one
// replaced (the link stays a link). A target that is a FIFO, a device or a
// socket is never replaced: "not a regular file". Any other failure is the
// system's text; the temporary file is then removed.
Status replace_file_atomically(const std::filesystem::path& target, std::string_view data);

// As replace_file_atomically, with what the regular file `source` holds,
// copied piece by piece so that it is never held whole. A source that
// read_file would refuse with `max_bytes` fails with read_failure_text's
// words and replaces nothing.
Status copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target,
                            std::uint64_t max_bytes);

// A replacement in two steps, for files that must change together:
// stage_file writes the new content (`write_content` fills the descriptor)
// into a temporary file beside the file `target` names, with the mode of the
// file it replaces, and flushes it to disk; nothing is replaced yet.
// commit_staged renames it over that file (the only step that changes
// what a reader sees); discard_staged removes it. With `follow_link` the
// final link of `target` is followed as replace_file_atomically does;
// without it, a link at `target` is itself what the rename replaces. A
// staging that fails leaves no temporary file.
struct StagedFile {
  std::filesystem::path target;     // what the rename replaces
  std::filesystem::path temporary;  // the new content
};
Result<StagedFile> stage_file(const std::filesystem::path& target, const std::function<Status(int fd)>& write_content,
                              bool follow_link = true);
Status commit_staged(const StagedFile& staged);
void discard_staged(const StagedFile& staged);

// Hands what the regular file `source` holds to `write_piece` piece by
// piece (a copy's content): ok, the system's text of a failed write (errno
// as `write_piece` left it), or read_failure_text's words for a source
// read_file would refuse with `max_bytes`.
Status copy_file_pieces(const std::filesystem::path& source, std::uint64_t max_bytes,
                        const std::function<bool(std::string_view)>& write_piece);

// A new temporary file, created exclusively (never one another writer has
// open), with a short name of its own: ".qm-XXXXXX.tmp" in `folder`, so even
// a target whose name is near the length limit gets one.
struct TemporaryFile {
  int fd = -1;
  std::filesystem::path path;
};
Result<TemporaryFile> create_temporary_file(const std::filesystem::path& folder);

// Whether `name` (a file name without folder) is one create_temporary_file
// makes, or one of SQLite's "-wal"/"-shm" companions of such a file.
bool is_temporary_name(std::string_view name);

// Removes from `folder` every file is_temporary_name matches: what a process
// stopped midway left behind. Only for a folder no other process writes in.
void remove_temporary_files(const std::filesystem::path& folder);

// The file `path` finally names: each symbolic link in its last component
// followed (up to 40), relative links taken from the link's folder. A path
// that is no link is given back unchanged.
std::filesystem::path resolve_final_link(const std::filesystem::path& path);

}  // namespace qm::platform
