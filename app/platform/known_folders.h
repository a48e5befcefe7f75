#pragma once

// The user's standard folders, as this platform provides them. Linux stands in for the Windows known folders with the XDG
// base-directory variables:
//   roaming and local application data  $XDG_DATA_HOME, else $HOME/.local/share
//   the user's profile                   $HOME
//   the temporary folder                 $TMPDIR, else /tmp
// The environment is read on every call, so tests can point it at a scratch
// tree. Nothing here creates a folder.

#include <filesystem>
#include <optional>
#include <string>

namespace qm::platform {

// The user's roaming application data; nothing when neither
// $XDG_DATA_HOME (absolute) nor $HOME is set.
std::optional<std::filesystem::path> roaming_data_dir();

// The user's local application data (the same folder on Linux).
std::optional<std::filesystem::path> local_data_dir();

// The user's profile folder ($HOME); nothing when it is unset or relative.
std::optional<std::filesystem::path> profile_dir();

// The system's temporary folder: $TMPDIR when it is set, else /tmp.
std::filesystem::path temp_dir();

}  // namespace qm::platform
