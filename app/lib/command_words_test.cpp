// The closed words the command rows carry: each word argument lists the words
// its enum reads, every one of them naming a value of its own, and the
// exported table hands the page the same list.
#include "app/lib/command_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/part_source.h"
#include "app/db/search.h"
#include "app/kicad/request/import_request.h"

namespace qm {
namespace {

// One row of the table under test: the command and argument key to look up, the kind its spec must
// have, and the words expected there. The position of a word matters, because the test compares it
// with the number of the enum value the word reads as.
struct WordCase {
  const char* name;
  const char* command;
  const char* key;
  ArgKind kind;
  std::vector<std::string> words;
  // The enum value a word reads as (its index), or none.
  std::optional<int> (*read)(std::string_view word);
};

// Turns parsers with different enum types into one signature, so that a single table can hold them
// all; a word that was not read stays empty instead of becoming a number.
template <class T>
std::optional<int> index_of(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

// Words stand in the order of their enum's values: "price_asc" is third here, so parse_sort_key
// must answer the value numbered 2. The lambdas capture nothing, which lets them convert to the
// plain function pointer in WordCase.
const WordCase kCases[] = {
    {"Sort", "search_parts", "sort", ArgKind::optional_word,
     {"stock_desc", "stock_asc", "price_asc", "price_desc", "lcsc_asc", "mpn_asc"},
     [](std::string_view w) { return index_of(parse_sort_key(std::string(w))); }},
    {"Scope", "import_part", "scope", ArgKind::word, {"project", "global"},
     [](std::string_view w) { return index_of(parse_import_scope(w)); }},
    {"DetailSource", "get_part_detail", "source", ArgKind::optional_word, {"jlc", "mouser", "digikey"},
     [](std::string_view w) { return index_of(parse_part_source(w)); }},
    {"StepSource", "get_part_step", "source", ArgKind::optional_word, {"jlc", "mouser", "digikey"},
     [](std::string_view w) { return index_of(parse_part_source(w)); }},
};

class WordArgs : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordArgs, ListTheWordsTheirEnumReads) {
  const WordCase& c = GetParam();
  const CommandInfo* row = find_command_info(c.command);
  ASSERT_NE(row, nullptr);
  const ArgSpec* spec = nullptr;
  for (const ArgSpec& s : row->args.specs()) {
    if (s.key == c.key) spec = &s;
  }
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->kind, c.kind);
  // Fatal on a mismatch, since the checks below would only repeat it for each word.
  ASSERT_EQ(std::vector<std::string>(spec->words.begin(), spec->words.end()), c.words);

  std::set<int> values;
  for (std::size_t i = 0; i < c.words.size(); ++i) {
    EXPECT_EQ(c.read(c.words[i]), static_cast<int>(i)) << c.words[i];
    // A word that fails to read counts as -1, so two unread words collapse into one entry and the
    // size check below fails as well.
    values.insert(c.read(c.words[i]).value_or(-1));
  }
  EXPECT_EQ(values.size(), c.words.size());
  // Words compare exactly.
  EXPECT_EQ(c.read(""), std::nullopt);
  // A leading space must make even a listed word unreadable, so " stock_desc" is no sort key.
  EXPECT_EQ(c.read(" " + c.words[0]), std::nullopt);

  const Json table = command_table_json();
  Json exported;
  for (const Json& command : table["commands"]) {
    if (command["name"] != c.command) continue;
    for (const Json& arg : command["args"]) {
      // Taken from the exported JSON and not from the spec above, so the checks below cover what
      // the page is given.
      if (arg["key"] == c.key) exported = arg;
    }
  }
  EXPECT_EQ(exported["kind"], arg_kind_name(c.kind));
  EXPECT_EQ(exported["expected"], "a string");
  EXPECT_EQ(exported["words"], Json(c.words));
}

INSTANTIATE_TEST_SUITE_P(Rows, WordArgs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
