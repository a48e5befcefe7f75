#pragma once

// Putting one symbol into a symbol library file (.kicad_sym).

#include <optional>
#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm::import_tool {

struct MergedText {
  std::string text;
  bool replaced = false;  // an item of the same name was there before
};

// `incoming` is a whole symbol library holding the symbol `name` at its top
// level. Without an existing library the result is `incoming` unchanged;
// otherwise the existing top-level block of that name is replaced by the
// incoming block, or the block is added at the end, and every other byte of
// `existing` stays as it was.
Result<MergedText> merge_symbol(const std::optional<std::string>& existing, const std::string& incoming,
                                const std::string& name);

}  // namespace qm::import_tool
