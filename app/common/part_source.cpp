// The part sources' texts, in one table for both directions.
#include "app/common/part_source.h"

#include <utility>

namespace qm {
namespace {

constexpr std::pair<PartSource, std::string_view> kSourceTexts[] = {
    {PartSource::jlc, "jlc"},
    {PartSource::mouser, "mouser"},
    {PartSource::digikey, "digikey"},
};

}  // namespace

std::string_view to_string(PartSource source) {
  for (const auto& [value, text] : kSourceTexts) {
    if (value == source) return text;
  }
  return {};  // not reached: the table names every source
}

std::optional<PartSource> parse_part_source(std::string_view text) {
  for (const auto& [value, name] : kSourceTexts) {
    if (name == text) return value;
  }
  return std::nullopt;
}

}  // namespace qm
