#pragma once

// The one test a library key must pass before it becomes part of a file
// name (the library's database file is the key followed by ".sqlite3" in the
// application data folder). Used wherever a key turns into a path: start-up,
// download, status and deletion.

#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm {

// Prefix of the refusal; the key follows it unchanged.
inline constexpr std::string_view kInvalidLibraryKey = "Invalid library key: ";

// Succeeds for a key that names a file directly inside the data folder.
// Fails with "Invalid library key: <key>" when the key contains
// "/", "\", "..", ":" or a NUL character.
Status check_library_key(const std::string& key);

}  // namespace qm
