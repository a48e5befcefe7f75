#pragma once

// Trimming and splitting at Unicode White_Space (the 25 code points of the
// Unicode property, not the C library's notion of a blank), for query texts
// and spec keys. Ill-formed UTF-8 bytes are kept as text.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// `text` without White_Space at either end.
std::string_view trim_white_space(std::string_view text);

// The tokens of `text` between runs of White_Space; none for blank text.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace qm
