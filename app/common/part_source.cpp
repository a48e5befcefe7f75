// The part sources' texts, read and written by their one word list.
#include "app/common/part_source.h"

namespace qm {

std::string_view to_string(PartSource source) { return word_text(kPartSourceWords, source); }

std::optional<PartSource> parse_part_source(std::string_view text) {
  return word_value<PartSource>(kPartSourceWords, text);
}

}  // namespace qm
