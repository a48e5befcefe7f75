#pragma once

// Installing a verified update package: a gzip-compressed tar holding the
// program's files, each of which replaces its namesake in the install folder,
// and a member naming the package's version.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm::update {

// The files a package holds and the install folder receives.
inline constexpr std::array<std::string_view, 2> kProgramFiles = {"quillmar-parts", "quillmar-import"};

// The member beside the programs that names the package's version: the
// dotted version, optionally followed by one newline ("0.4.0\n"). The
// signature covers the whole package, so the version is signed with the
// programs, and it is read without running them.
inline constexpr std::string_view kVersionMember = "VERSION";

// The version a package must name to be installed: exactly the version the
// release record offered, and newer than the running program's.
struct PackageVersion {
  std::string offered;
  std::string running;
};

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
//   "the update package's <name> is empty",
//   "the update package does not name its version",
//   "the update package names no valid version" (not dotted numbers),
//   "the update package is version <v>, not the offered <offered>",
//   "the update package's version <v> is not newer than the running <running>",
//   "cannot install the update: <system's text>".
Status install_package(const std::filesystem::path& package, const std::filesystem::path& install_dir,
                       const PackageVersion& version);

}  // namespace qm::update
