#pragma once

// The log folder's files and their upkeep at start-up:
//   quillmar-parts.log                  the current run's log, appended to
//   quillmar-parts-YYYYMMDD-HHMMSS.log  earlier runs (stamp: last write, UTC);
//                                       the five greatest names are kept
//   panic.log                           panic reports of all runs; cut back to
//                                       its last 64 KiB once over 256 KiB
//   Quillmar Parts.log                  an earlier version's log; deleted

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::logging {

inline constexpr std::string_view kLogFileName = "quillmar-parts.log";
inline constexpr std::string_view kLegacyLogFileName = "Quillmar Parts.log";
inline constexpr std::string_view kPanicLogName = "panic.log";
inline constexpr std::string_view kRotatedPrefix = "quillmar-parts-";
inline constexpr std::string_view kRotatedSuffix = ".log";
inline constexpr std::size_t kRotatedLogsKept = 5;
inline constexpr std::uint64_t kPanicLogLimitBytes = 262'144;
inline constexpr std::uint64_t kPanicLogKeptBytes = 65'536;

// The full paths of the entries of `dir` whose name is valid UTF-8, begins
// with "quillmar-parts-" and ends with ".log" (folders included), in listing
// order; unreadable entries are skipped. Nothing when `dir` cannot be listed.
std::optional<std::vector<std::filesystem::path>> rotated_logs(const std::filesystem::path& dir);

// "YYYYMMDD-HHMMSS" of `time` in UTC; nothing for years outside 0..9999.
std::optional<std::string> rotation_stamp(std::time_t time);

// Like read_tail, but nothing when the file's metadata cannot be read or it
// cannot be opened (a read error mid-way still keeps the bytes read).
std::optional<std::string> read_tail_checked(const std::filesystem::path& path, std::uint64_t limit);

// The start-up upkeep of an existing log folder, every failure ignored:
// deletes the legacy log, moves quillmar-parts.log aside under its stamp
// (replacing a file of that name), deletes the smallest rotated names until
// five remain, and cuts panic.log back when it is too large (left alone when
// its tail cannot be read).
void tidy_log_folder(const std::filesystem::path& dir);

}  // namespace qm::logging
