#pragma once

// The checks a library file passes. A downloaded file, before it may
// replace an installed library: it opens as a library (open_parts_db),
// holds every table and column the searches read, has a working full-text
// index and passes SQLite's quick integrity check; a file that fails would
// make every later search fail, so it never takes the installed file's
// place. An installed library at start: a cheap check when it is opened,
// and a thorough one in the background afterwards; one that fails is
// reported as damaged rather than searched as if it were empty.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/common/result.h"
#include "app/db/parts_db.h"

namespace qm {

inline constexpr std::string_view kNotAUsableLibrary = "the downloaded file is not a usable parts library: ";

// Checks the file at `path`. Failures are "the downloaded file is not a
// usable parts library: <reason>", the reason being one of "the file is
// empty", open_parts_db's message, "<t> is a view, not a table" (or another
// kind of object than a table), "it has no table <t>", "table <t> has no
// column <c>", "its full-text index does not answer: <SQLite text>" or
// "the integrity check found: <first finding>", all of kind damaged. The
// connection is closed before it returns.
// Any thread; touches no shared state.
Status check_usable_library(const std::filesystem::path& path);

// The check an installed library passes when start-up opens it, a few
// small reads: the file is as long as its header counts, it holds every
// table and column the searches read (tables, not views), and its
// full-text index answers. Failures are the reason alone: "the file is cut
// short: it holds <n> bytes of the <m> its header counts", "it is not a
// regular file", "its header cannot be read", "<t> is a view, not a table",
// "it has no table <t>", "table <t> has no column <c>", "its full-text
// index does not answer: <SQLite text>". Any thread.
Status check_opened_library(const std::filesystem::path& path, const SqliteDb& db);

// open_parts_db, then check_opened_library, the file's length tested
// before the open; the first failure's text. Once the file opens, the side
// files older builds left beside it are removed.
Result<std::shared_ptr<PartsDb>> open_installed_library(const std::filesystem::path& path);

// The thorough check, on a connection of its own (taken over and closed):
// SQLite's quick integrity check of every page, a read of every term of
// the full-text index, and that index counting as many rows as its table.
// Failures are the reason alone: "the integrity check found: <finding>",
// "its full-text index is damaged: <SQLite text>" or "... it indexes <n>
// rows of <m>". Reads the whole file: seconds for a large library, so it
// runs in the background. Any thread.
Status check_library_thoroughly(SqliteDb db);

// What a search or lookup that reaches a damaged library fails with:
// "The parts library <key> cannot be read (<reason>); delete it or
// download it again in Settings".
std::string damaged_library_message(std::string_view key, std::string_view reason);

}  // namespace qm
