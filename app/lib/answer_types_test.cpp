// The page's answer types as TypeScript: how each form of type is written,
// and the records of a set of commands written once each, nested ones
// included, with their members as their field tables write them.
#include "app/lib/answer_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/common/json_fields.h"

namespace qm {
namespace {

// The optional note is left out of the object when it has no value, which makes it the `?:` case
// of these tests.
struct Leaf {
  std::string id;
  std::optional<std::string> note;
};

// Holds Leaf both in a list and in a map, to show that a record met again is declared once. Its
// size is optional too but is written as null, unlike the note of Leaf.
struct Tree {
  std::vector<Leaf> leaves;
  std::unordered_map<std::string, Leaf> by_id;
  std::optional<std::int64_t> size;
  std::vector<std::optional<std::string>> labels;
  bool read_only = false;  // read, never written
};

}  // namespace

// The specializations stand outside the unnamed namespace because C++ wants them in a namespace
// that encloses the template's own. They must also come before the first use that would
// instantiate JsonRecord for these types, so keep them above the case tables.
template <>
struct JsonRecord<Leaf> {
  // The page's type is called just Leaf, without "struct", as the expected texts below show.
  static constexpr std::string_view name = "struct Leaf";
  static std::span<const JsonField<Leaf>> fields() {
    static constexpr JsonField<Leaf> kFields[] = {
        json_field<&Leaf::id>("id", true),
        json_field_or_absent<&Leaf::note>("note"),
    };
    return kFields;
  }
};

template <>
struct JsonRecord<Tree> {
  static constexpr std::string_view name = "struct Tree";
  static std::span<const JsonField<Tree>> fields() {
    // The last row is built by hand from a reader alone. The reader accepts any value and leaves
    // the member as it was, and since nothing writes the member, the expected Tree type has no
    // read_only.
    static constexpr JsonField<Tree> kFields[] = {
        json_field<&Tree::leaves>("leaves"),
        json_field<&Tree::by_id>("by_id"),
        json_field<&Tree::size>("size"),
        json_field<&Tree::labels>("labels"),
        {"read_only", false, [](const Json&, Tree&, const JsonDocument*) { return ok_status(); }},
    };
    return kFields;
  }
};

namespace {

struct TypeCase {
  const char* name;
  const PageType* type;
  const char* text;
};

// Optional and list are nested both ways round: a list of optionals needs parentheses, while an
// optional list has its null outside the brackets and takes none.
const TypeCase kTypeCases[] = {
    {"Text", page_type_of<std::string>, "string"},
    {"Count", page_type_of<std::uint64_t>, "number"},
    {"Nothing", &kPageNull, "null"},
    {"OptionalRecord", page_type_of<std::optional<Leaf>>, "Leaf | null"},
    {"ListOfRecords", page_type_of<std::vector<Leaf>>, "Leaf[]"},
    {"ListOfOptionals", page_type_of<std::vector<std::optional<std::string>>>, "(string | null)[]"},
    {"OptionalList", page_type_of<std::optional<std::vector<std::string>>>, "string[] | null"},
    {"MapOfRecords", page_type_of<std::unordered_map<std::string, Leaf>>, "Record<string, Leaf>"},
    {"ListOfMaps", page_type_of<std::vector<std::unordered_map<std::string, bool>>>, "Record<string, boolean>[]"},
};

class PageTypeText : public testing::TestWithParam<TypeCase> {};

TEST_P(PageTypeText, WritesTheTypeAsTypeScript) { EXPECT_EQ(page_type_text(*GetParam().type), GetParam().text); }

// Each test is named after its row, so row names must be unique and hold only letters, digits and
// underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Forms, PageTypeText, testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerTypes, EachRecordOnceNestedOnesAfterTheirHolderThenArgumentRecordsThenEachCommandsAnswer) {
  // The answer of find_leaf names Leaf again after Tree has brought it in, so it adds no
  // declaration. SpecFilter comes in only through the argument of count_leaves, which is why it is
  // expected after both answer records.
  const CommandInfo commands[] = {
      {"get_tree", CommandRun::in_place, {}, page_type_of<Tree>},
      {"find_leaf", CommandRun::query, {{"id", ArgKind::text}}, page_type_of<std::optional<Leaf>>},
      {"drop_tree", CommandRun::task, {}, &kPageNull},
      {"count_leaves", CommandRun::query, {{"specFilters", ArgKind::filter_list}}, page_type_of<std::int64_t>},
  };
  // Tree uses Leaf before Leaf is declared, which TypeScript allows for type aliases. No plugins
  // or events are passed, so the text ends with CommandAnswers.
  EXPECT_EQ(answer_types_ts(commands),
            "export type Tree = {\n"
            "  leaves: Leaf[];\n"
            "  by_id: Record<string, Leaf>;\n"
            "  size: number | null;\n"
            "  labels: (string | null)[];\n"
            "};\n"
            "\n"
            "export type Leaf = {\n"
            "  id: string;\n"
            "  note?: string;\n"
            "};\n"
            "\n"
            "export type SpecFilter = {\n"
            "  key: string;\n"
            "  values: string[];\n"
            "  min: number | null;\n"
            "  max: number | null;\n"
            "};\n"
            "\n"
            "export interface CommandAnswers {\n"
            "  get_tree: Tree;\n"
            "  find_leaf: Leaf | null;\n"
            "  drop_tree: null;\n"
            "  count_leaves: number;\n"
            "}\n");
}

// A member written only when it has a value is left out of the object, as
// its `?:` in the page's type says; with a value it is written as any other.
TEST(AnswerTypes, AnAbsentMemberIsLeftOutOfTheWrittenObject) {
  EXPECT_EQ(JsonCodec<Leaf>::write(Leaf{"a", std::nullopt}).dump(), R"({"id":"a"})");
  EXPECT_EQ(JsonCodec<Leaf>::write(Leaf{"a", "n"}).dump(), R"({"id":"a","note":"n"})");
  // Reading is laxer than check_answer: a null note reads as no value here, while the
  // NullForAnAbsentMember row below refuses it in an answer.
  auto read = JsonCodec<Leaf>::read(Json::parse(R"({"id":"a","note":null})"), nullptr);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->note, std::nullopt);
}

struct CheckCase {
  const char* name;
  const char* value;
  const PageType* type;
  const char* failure;  // "" when the value fits
};

// A missing or surplus member is reported at the object concerned, as in $.leaves[0], but a value
// of the wrong kind at its own path, as in $.size. Each bad row holds a single misfit, so its
// message does not depend on the order of the checks.
const CheckCase kCheckCases[] = {
    {"WholeTree",
     R"({"leaves":[{"id":"a","note":"n"},{"id":"b"}],"by_id":{"a":{"id":"a"}},"size":null,"labels":[null,"x"]})",
     page_type_of<Tree>, ""},
    {"AbsentMemberLeftOut", R"({"id":"a"})", page_type_of<Leaf>, ""},
    {"AlwaysWrittenMemberMissing", R"({"leaves":[{"note":"n"}],"by_id":{},"size":1,"labels":[]})", page_type_of<Tree>,
     "$.leaves[0]: missing member `id`"},
    {"MemberNotInTheType", R"({"id":"a","colour":"red"})", page_type_of<Leaf>, "$: member `colour` is not in Leaf"},
    {"NullForAText", R"({"id":null})", page_type_of<Leaf>, "$.id: expected string, found null"},
    {"NullForAnAbsentMember", R"({"id":"a","note":null})", page_type_of<Leaf>, "$.note: expected string, found null"},
    {"TextForANumber", R"({"leaves":[],"by_id":{},"size":"1","labels":[]})", page_type_of<Tree>,
     "$.size: expected number, found a string"},
    {"MapValue", R"({"leaves":[],"by_id":{"k":5},"size":1,"labels":[]})", page_type_of<Tree>,
     R"($.by_id["k"]: expected Leaf, found an integer)"},
    {"ListElement", R"({"leaves":[],"by_id":{},"size":1,"labels":["a",false]})", page_type_of<Tree>,
     "$.labels[1]: expected string, found a boolean"},
    {"ObjectForAList", R"({})", page_type_of<std::vector<Leaf>>, "$: expected Leaf[], found a map"},
    {"NothingIsNull", "null", &kPageNull, ""},
    {"SomethingForNothing", "true", &kPageNull, "$: expected null, found a boolean"},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheckCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckAnswer : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckAnswer, NamesTheFirstPlaceThatDoesNotFit) {
  const Status checked = check_answer(Json::parse(GetParam().value), *GetParam().type);
  // The whole message is compared, which fixes both path and wording; a value that fits is turned
  // into the empty text its row carries.
  EXPECT_EQ(checked.ok() ? "" : checked.error().message, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(Values, CheckAnswer, testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
