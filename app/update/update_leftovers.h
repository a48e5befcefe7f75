#pragma once

// The files an update leaves in the program's folder when it is killed
// midway: the downloaded package (".quillmar-parts-update-XXXXXX", up to
// the package limit) and the staged programs with their backups
// (".quillmar-parts.update-XXXXXX", ".quillmar-parts.update-XXXXXX.old"
// and the same for every program file). A running update holds a lock on
// its package file for its whole run, so its files are never taken for
// leftovers, whichever process runs it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::update {

// The prefix of the package file's name; mkostemp adds six letters or digits.
inline constexpr std::string_view kPackageFilePrefix = ".quillmar-parts-update-";

// Whether `name` is one of the names above, exactly: the prefix, six
// letters or digits, and for a backup ".old". Nothing else is ever ours.
bool is_update_leftover_name(std::string_view name);

// Removes the leftovers of updates no longer running from `install_dir`:
// regular files with a leftover name whose package file no process holds.
// While any update runs (some package file is locked) only unlocked
// package files go, the staged files stay. Anything else in the folder,
// links and folders of those names included, is never touched; failures
// to remove are skipped. Answers the names removed.
std::vector<std::string> remove_update_leftovers(const std::filesystem::path& install_dir);

// Takes the lock that marks the package file open on `fd` as in use; held
// until the descriptor is closed.
void hold_package_lock(int fd);

}  // namespace qm::update
