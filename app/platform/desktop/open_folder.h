#pragma once

// Showing a folder in the desktop's file manager, without waiting for it.
// Linux stands in for Explorer: the desktop's default handler for folders
// (through GIO), else the program "xdg-open" found on PATH. No shell is
// involved, and no child is left a zombie.

#include <filesystem>
#include <string>

#include "app/common/result.h"

namespace qm::platform {

// The program tried when the desktop names no handler for folders.
inline constexpr const char* kFolderOpener = "xdg-open";

// Opens `dir` in the default file manager and returns at once; xdg-open is
// tried when GIO names no handler or its handler fails to start. Fails with
// "program not found" when there is neither a GIO handler nor xdg-open on
// PATH, with the handler's error when it failed and xdg-open is missing, or
// with the system's error text when the start fails.
Status open_folder(const std::filesystem::path& dir);

// Starts `program` (looked up on PATH unless it holds a "/") with `dir` as
// its one argument and the standard streams inherited; does not wait. A
// detached thread reaps the child. "program not found" when it is not on
// PATH or not executable.
Status spawn_folder_opener(const std::string& program, const std::filesystem::path& dir);

}  // namespace qm::platform
