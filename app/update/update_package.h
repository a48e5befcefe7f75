#pragma once

// Installing a verified update package: a gzip-compressed tar holding the
// program's files, each of which replaces its namesake in the install folder.

#include <array>
#include <filesystem>
#include <string_view>

#include "app/common/result.h"

namespace qm::update {

// The files a package holds and the install folder receives.
inline constexpr std::array<std::string_view, 2> kProgramFiles = {"quillmar-parts", "quillmar-import"};

// Unpacks `package` and replaces every program file in `install_dir`. Each
// file is first written in full to a temporary file in that folder (mode
// 755, flushed to disk); only when all are written are they renamed over
// their targets, and a rename that fails puts back the ones already
// replaced. Any failure leaves every installed file as it was and no
// temporary file behind. Failures:
//   "the update package cannot be read: <reason>" (not a gzip tar, cut short),
//   "the update package holds an unexpected entry: <name>" (another name,
//     a link, a device, a second copy),
//   "the update package lacks <name>",
//   "cannot install the update: <system's text>".
Status install_package(const std::filesystem::path& package, const std::filesystem::path& install_dir);

}  // namespace qm::update
