#pragma once

// The fixed bounds on input from outside (the page, the harness's lines,
// files, server answers, libraries, search texts, downloads and the import
// program's input files), each with the reason for its value. Code that
// enforces one names it from here.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qm::limits {

// Deepest nesting of arrays and objects accepted in any JSON text: deeper
// input is refused while it is read, before anything copies, prints, compares
// or frees the value, all of which recurse once per level. The page's
// deepest real value (a configuration record) is four levels deep; 512
// leaves ample room for anything a caller could mean while keeping those
// recursions a few hundred kilobytes of stack at most, far inside a worker
// thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Deepest nesting accepted in a part's detail record from the parts API.
// Its attribute values are re-encoded as JSON text for the page, and the
// record is cached per part; 128 levels is far more than the server has any
// use for.
inline constexpr std::size_t kMaxPartDetailDepth = 128;

// Most members one JSON object may have, counted while it is read (a key
// given again is no new member). The page's largest object is a
// configuration record of eleven keys, and a part's detail lists a few
// hundred attributes at most; every member costs an allocation or two in
// the reading and again in every copy, so a body of tiny members at its
// size cap (800,000 of them in 8 MiB) would keep a task thread busy for
// seconds. config.json, whose size cap keeps it far smaller, is read
// without this bound.
inline constexpr std::size_t kMaxJsonObjectMembers = 10'000;

// Words of a search text that become full-text terms. Every term is an
// ANDed prefix match; a few hundred one-letter words keep the full-text
// index busy for seconds, so repeats are dropped and the first words kept.
// No real part search comes near this many words.
inline constexpr std::size_t kMaxSearchTerms = 32;

// Bytes of one search word that reach the full-text index. FTS5 splits a
// word at punctuation and at bytes that are not text, and a single 28 KB
// word of such pieces became a phrase of thousands of tokens that kept the
// index busy for minutes, between the checks of the time budget. The
// longest part numbers are about 40 bytes.
inline constexpr std::size_t kMaxSearchTermBytes = 64;

// How long one library statement may run before it is stopped. The slowest
// legitimate query (an unfiltered count over a million parts) takes well
// under a second; anything beyond this is a hostile text or a library whose
// schema never ends, and it would hold the libraries lock meanwhile.
inline constexpr std::chrono::milliseconds kStatementBudget{10'000};

// How long the integrity check of a downloaded library may run: it reads
// every page, about 1 s per 100 MB here, and a library may be a few GB.
inline constexpr std::chrono::milliseconds kLibraryCheckBudget{600'000};

// Virtual machine steps between two looks at the statement's clock: often
// enough to stop within a few milliseconds, rare enough to cost nothing.
inline constexpr int kBudgetCheckSteps = 1000;

// The longest text or blob value a library connection reads. Real values are
// at most a few kilobytes; a crafted 200 MB description would otherwise be
// copied whole into every answer holding it.
inline constexpr int kMaxLibraryValueBytes = 16 * 1024 * 1024;

// Bytes of recent answers one open library keeps (searches, counts and
// facets, by request). A search page of 100 parts is about 35 KB and a
// count list at most a few tens of KB, so this holds the last few hundred
// distinct questions, more than a session of typing, toggling filters and
// paging back asks again; it stays small beside the library's own memory
// map (up to 2 GiB) while a few installed libraries together still cost
// little.
inline constexpr std::size_t kLibraryAnswerCacheBytes = 16 * 1024 * 1024;

// The most memory one library's derived search data may hold, and the
// longest its kept file may be: 250 bytes per part of the library beyond a
// base for the fixed parts of a small one (the word-start sets and word
// lists). The data of a million generated parts holds about 150 MB; data
// over the bound is dropped and the statements answer, and a kept file over
// it is not read.
inline constexpr std::uint64_t kDerivedDataBytesPerPart = 250;
inline constexpr std::uint64_t kDerivedDataBaseBytes = 32ull * 1024 * 1024;

// The largest config.json read at start-up. The record holds a few
// library keys, ten recent project folders and a few settings, a few
// kilobytes at most; a file a hundred times that is no record of ours.
inline constexpr std::uint64_t kMaxConfigFileBytes = 1024 * 1024;

// The longest folder path a command may keep in the settings (a recent
// project, the KiCad folder): Linux's PATH_MAX, the longest path its file
// calls take. A longer text names no folder a user could have chosen, and
// a few of them would make config.json too large to read back.
inline constexpr std::size_t kMaxSettingsPathBytes = 4096;

// The largest text file the import program reads whole: the part's symbol
// and footprint files, the symbol library it merges into and the library
// tables. KiCad's largest stock symbol library is about 15 MiB; four times
// that is not a library worth merging into. (The 3D model is copied piece
// by piece and has the STEP model's limit below.)
inline constexpr std::uint64_t kMaxImportInputBytes = 64ull * 1024 * 1024;

// The largest update package the updater downloads. Its signature can only
// be checked once the whole package is on disk, so an answer that never
// ends would otherwise fill the program's folder first. Both programs in a
// gzip tar, with their debug information, are about 26 MB; ten times that
// leaves room for the programs to grow.
inline constexpr std::uint64_t kMaxUpdatePackageBytes = 256ull * 1024 * 1024;

// The largest library file a download takes when the catalog names no size
// (and the most it takes even when it names one). A library of a million
// parts is about 1 GB; every part LCSC lists, some four million, would be
// about 4 GB. Four times that still stops an answer that never ends long
// before it has filled an ordinary disk with one temporary file.
inline constexpr std::uint64_t kMaxLibraryDownloadBytes = 16ull * 1024 * 1024 * 1024;

// The longest version member an update package may hold: a dotted version
// such as "0.4.0" and a newline. Anything longer is not a version.
inline constexpr std::size_t kMaxUpdateVersionBytes = 64;

// Connections to the sign-in's loopback port held open at once. A browser
// opens at most six connections to one host and may add a speculative
// preconnect; the sign-in itself needs one request. Eight holds a browser's
// whole burst (preconnects, the site icon, the callback) while any number
// of idle local connections costs the process no more than eight
// descriptors: when another connection waits, the oldest one that has not
// yet sent its request line is closed to make room.
inline constexpr std::size_t kMaxCallbackConnections = 8;

// The largest answer body read whole into memory when the request names no
// cap of its own: the sign-in site's session and token answers, the library
// catalog (metadata.json) and the release record. Each of these is a few
// kilobytes; an answer a thousand times that is no answer of theirs, and
// read without end it would take the process's memory with it.
inline constexpr std::uint64_t kMaxAnswerBytes = 4ull * 1024 * 1024;

// The largest part-detail answer. A record carries the part's symbol and
// footprint texts, the largest a few hundred kilobytes for a part with
// thousands of pins; twice that many pins still fits many times over.
inline constexpr std::uint64_t kMaxPartDetailBytes = 8ull * 1024 * 1024;

// The longest a part-detail request may take, answer and all. A record is
// a few hundred kilobytes at most, which even a 64 kbit/s link brings in
// within a minute; a server that trickles its answer (two bytes a second
// still passes the stall check) would otherwise hold the detail panel's
// request for minutes.
inline constexpr std::chrono::milliseconds kPartDetailDeadline{120'000};

// Bytes of part details the detail cache keeps, least recently used dropped
// first. A detail is a few to a few hundred kilobytes (its symbol and
// footprint texts), so this holds hundreds to thousands of parts, more than
// a session of browsing comes back to, while even details at their 8 MiB cap
// cost no more than eight of them.
inline constexpr std::size_t kPartDetailCacheBytes = 64 * 1024 * 1024;

// The largest STEP model: the gzip body as it arrives, the text it decodes
// to, and the model file the import program copies into the library (one
// limit, so a model the fetch accepts is never refused by the import).
// Detailed connector and module models reach tens of megabytes
// uncompressed; ten times that leaves room for any real model while the
// decoded text and the page's copy of it still fit in memory together.
inline constexpr std::uint64_t kMaxStepModelBytes = 512ull * 1024 * 1024;

}  // namespace qm::limits
