#pragma once

// A deterministic generator of parts-library databases in the library file
// layout the application reads: categories, manufacturers, parts, their
// spec values, the facet catalogue, the FTS5 table and the indexes, the
// file left in WAL mode. The same seed and part count give the same file
// content on every machine (own PRNG, no std distributions).
//
// Variants produce the schema cases the open check must tell apart; the
// manifest lists every generated row so tests can count by brute force.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/common/result.h"

namespace qm::gen {

struct Options {
  std::int64_t parts = 1000;
  std::uint64_t seed = 1;
  std::string variant = "0003";
};

// The variant names, each with a one-line description (for --help).
std::vector<std::pair<std::string, std::string>> variants();

// Writes a new library at `out` (an existing file, with its -wal/-shm, is
// replaced) and, when `manifest` is not empty, the manifest JSON there.
Status generate(const Options& options, const std::filesystem::path& out, const std::filesystem::path& manifest = {});

}  // namespace qm::gen
