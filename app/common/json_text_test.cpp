// The strict JSON reading and the table-driven record readers: what a plain
// parse lets through and these refuse, the nesting limit on hostile input,
// and the texts of the field readers.
#include "app/common/json_text.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/common/json_fields.h"

namespace qm {
namespace {

// Checks the strict JSON reading and the table-driven record reading that sits on top of it. Short
// or generated texts go through read_json_document, which yields either a document or a failure,
// and the tests then look at the kept values, the failure's kind and reason, and what the document
// remembers of repeated keys. The second half defines two small records with their field tables
// and passes a parsed root together with its document to JsonCodec<Outer>::read, because repeated
// keys are known to the document and not to the values. Expected error texts are compared exactly,
// so rewording a message means changing them here too.
std::string nested(std::size_t levels, std::string_view open, std::string_view close, std::string_view inner = "1") {
  std::string text;
  text.reserve(levels * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < levels; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

// Opening brackets alone give a text that is both too deep and unfinished, which nested() cannot
// build.
std::string repeated(std::size_t n, std::string_view piece) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += piece;
  return text;
}

// `text` is a std::string so that a case can carry NUL bytes; such cases give the length
// explicitly, since a plain literal would end at the first NUL.
struct ReadCase {
  const char* name;
  std::string text;
  std::optional<JsonReadFailure::Kind> failure;  // none: reads
};

class StrictRead : public testing::TestWithParam<ReadCase> {};

TEST_P(StrictRead, AcceptsOrRefuses) {
  const ReadCase& c = GetParam();
  JsonRead read = read_json_document(c.text);
  if (!c.failure) {
    // The reason is only worked out when the expectation fails.
    EXPECT_TRUE(read.ok()) << read.failure().reason();
    return;
  }
  // This must come before the kind is compared: a successful JsonRead still holds a default
  // failure of kind syntax, which would match a kSyntax case.
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.failure().kind, *c.failure);
  if (*c.failure == JsonReadFailure::Kind::too_deep) {
    // The 512 is spelled out, so a change of the default limit shows up here and in the cases just
    // at and just past it.
    EXPECT_EQ(read.failure().reason(), "the value is nested more than 512 levels deep");
  }
}

// Covers text after the value as well as broken values: a NUL following `{}` counts as trailing
// text, not as the end of the input.
constexpr auto kSyntax = JsonReadFailure::Kind::syntax;
// Depth is refused during reading, so 100000 unclosed `[` give this kind and not a syntax error
// for the missing ends. The number inside the innermost array adds no level: 512 brackets around
// `1` read, 513 do not.
constexpr auto kTooDeep = JsonReadFailure::Kind::too_deep;

// About 100 to 200 KB each: far deeper than any stack could copy or print.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictRead,
    testing::Values(ReadCase{"Object", R"({"a": [1, "x", null]})", std::nullopt},
                    ReadCase{"SurroundingWhiteSpace", " \n[1]\t ", std::nullopt},
                    ReadCase{"ByteOrderMark", "\xEF\xBB\xBF{}", JsonReadFailure::Kind::byte_order_mark},
                    ReadCase{"TrailingText", "{} x", kSyntax},
                    ReadCase{"TwoValues", "{}{}", kSyntax},
                    ReadCase{"NulAfterTheValue", std::string("{}\0", 3), kSyntax},
                    ReadCase{"NulsAndTextAfterTheValue", std::string("[1]\n\0\0x", 7), kSyntax},
                    ReadCase{"NulInAString", std::string("[\"a\0b\"]", 7), kSyntax},
                    ReadCase{"Empty", "", kSyntax},
                    ReadCase{"AtTheLimit", nested(512, "[", "]"), std::nullopt},
                    ReadCase{"ObjectsAtTheLimit", nested(512, R"({"a":)", "}"), std::nullopt},
                    ReadCase{"OneLevelTooDeep", nested(513, "[", "]"), kTooDeep},
                    ReadCase{"DeepArrays", nested(100000, "[", "]"), kTooDeep},
                    ReadCase{"DeepObjects", nested(100000, R"({"a":)", "}"), kTooDeep},
                    ReadCase{"DeepMixed", nested(50000, R"([{"k":)", "}]"), kTooDeep},
                    ReadCase{"DeepNeverClosed", repeated(100000, "["), kTooDeep},
                    ReadCase{"DeepUnderArguments", R"({"cmd":"x","args":)" + nested(100000, "[", "]") + "}", kTooDeep}),
    [](const auto& info) { return std::string(info.param.name); });

// The bound is inclusive: with max_depth 4, four nested arrays read and five are refused.
TEST(StrictRead, ALowerLimitForOneReader) {
  EXPECT_TRUE(read_json_document(nested(4, "[", "]"), {.max_depth = 4}).ok());
  EXPECT_EQ(read_json_document(nested(5, "[", "]"), {.max_depth = 4}).failure().kind, kTooDeep);
}

TEST(StrictRead, ReasonsAsTheBridgeShowsThem) {
  EXPECT_EQ(read_json_text("\xEF\xBB\xBF{}").error(), "expected value, found a byte-order mark");
  EXPECT_EQ(read_json_text(nested(600, "[", "]")).error(), "the value is nested more than 512 levels deep");
  // The parser's position prefix is cut off.
  const std::string reason = read_json_text("[1,").error().message;
  EXPECT_EQ(reason.find("[json.exception"), std::string::npos) << reason;
  // An empty reason would pass the prefix check above, so it is ruled out separately.
  EXPECT_FALSE(reason.empty());
}

TEST(StrictRead, ARepeatedKeyKeepsItsLaterValueAndIsRemembered) {
  JsonRead read = read_json_document(R"({"a": 1, "b": {"c": 1, "c": 2}, "a": 3})");
  ASSERT_TRUE(read.ok());
  // Moving the document out of the read checks that the remembered repeats survive a move; they
  // are keyed by the address of each object's members, which moves along with the tree.
  JsonDocument document = std::move(read.document());
  const Json& root = document.root;
  // `a` keeps its first place but takes the later value 3.
  EXPECT_EQ(root.dump(), R"({"a":3,"b":{"c":2}})");
  EXPECT_TRUE(document.repeated(root, "a"));
  // Repeats belong to one object: `c` twice inside `b` does not make `b` repeated in the root, nor
  // `a` repeated in `b`.
  EXPECT_FALSE(document.repeated(root, "b"));
  EXPECT_TRUE(document.repeated(root["b"], "c"));
  EXPECT_FALSE(document.repeated(root["b"], "a"));
}

// The document knows an object by where it lives; the tree growing around
// it, or a value replaced before it, must not change what is known of it.
TEST(StrictRead, RepeatsStayWithTheirObjectWhileTheTreeGrows) {
  // Two objects with a repeated `k` come first, then 40 array elements and 40 root members, enough
  // to make the containers reallocate and move what they already hold.
  std::string text = R"({"o":{"k":1,"k":2},"a":[{"k":1,"k":2})";
  for (int i = 0; i < 40; ++i) text += R"(,{"n":)" + std::to_string(i) + "}";
  text += "]";
  for (int i = 0; i < 40; ++i) text += R"(,"m)" + std::to_string(i) + R"(":{"k":1})";
  text += "}";
  JsonRead read = read_json_document(text);
  ASSERT_TRUE(read.ok());
  const JsonDocument& document = read.document();
  EXPECT_TRUE(document.repeated(document.root["o"], "k"));
  EXPECT_TRUE(document.repeated(document.root["a"][0], "k"));
  EXPECT_FALSE(document.repeated(document.root, "k"));
  for (int i = 0; i < 40; ++i) {
    // Element 0 is the one with the repeat, so the plain `{"n":i}` objects start at index 1.
    EXPECT_FALSE(document.repeated(document.root["a"][i + 1], "k")) << i;
    EXPECT_FALSE(document.repeated(document.root["m" + std::to_string(i)], "k")) << i;
  }
}

TEST(StrictRead, AReplacedValueLeavesNoRepeatsBehind) {
  // `u` is given three times, so two values holding a repeated `k` are replaced and the first
  // element ends as `{"u":0}`. The 40 objects that follow have `k` once; if the replaced values
  // were freed, one of these could land on an old address and be reported as having a repeat.
  std::string text = R"([{"u":{"k":1,"k":2},"u":[{"k":1,"k":2}],"u":0})";
  for (int i = 0; i < 40; ++i) text += R"(,{"k":1})";
  text += "]";
  JsonRead read = read_json_document(text);
  ASSERT_TRUE(read.ok());
  const JsonDocument& document = read.document();
  EXPECT_TRUE(document.repeated(document.root[0], "u"));
  for (int i = 1; i <= 40; ++i) EXPECT_FALSE(document.repeated(document.root[i], "k")) << i;
}

TEST(StrictRead, BigIntegersKeepTheirTextOrBecomeFloats) {
  const std::string text = R"([123456789012345678901234567890, 1.5])";
  auto kept = read_json_document(text);
  ASSERT_TRUE(kept.ok());
  // big_integer_text expects a marker, so the test stops here if the number was not kept as one.
  // With 30 digits it is far beyond 64 bits.
  ASSERT_TRUE(is_big_integer(kept.document().root[0]));
  EXPECT_EQ(big_integer_text(kept.document().root[0]), "123456789012345678901234567890");
  EXPECT_TRUE(plain_json(kept.document().root)[0].is_number_float());
  // With the option off the same number is a float straight from the read, with no marker to
  // convert.
  auto plain = read_json_document(text, {.keep_big_integers = false});
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain.document().root[0].is_number_float());
}

// ---- the field readers ------------------------------------------------------

struct Inner {
  std::optional<std::string> note;
};

// Only `name` is required by the table below; a member whose key is absent keeps the default given
// here.
struct Outer {
  std::string name;
  bool flag = false;
  std::vector<std::string> tags;
  std::optional<double> bound;
  std::unordered_map<std::string, Inner> inner;
  int alias_hits = 0;
};

}  // namespace

// The unnamed namespace is closed first because a specialization has to be declared in a namespace
// that encloses the template.
template <>
struct JsonRecord<Inner> {
  // Appears in the error for a value that is not an object: "expected struct Inner".
  static constexpr std::string_view name = "struct Inner";
  static std::span<const JsonField<Inner>> fields() {
    // Static, because the returned span only points at the array and must stay valid after the
    // call.
    static constexpr std::array kFields = {json_field<&Inner::note>("note")};
    return kFields;
  }
};

template <>
struct JsonRecord<Outer> {
  static constexpr std::string_view name = "struct Outer";
  static std::span<const JsonField<Outer>> fields() {
    // Row order is also the order of writing, which WritesRowsInTableOrder pins down.
    static constexpr std::array kFields = {
        json_field<&Outer::name>("name", /*required=*/true),
        json_field<&Outer::flag>("flag"),
        json_field<&Outer::tags>("tags"),
        json_field<&Outer::bound>("bound"),
        json_field<&Outer::inner>("inner"),
        JsonField<Outer>{"count", false,
                         [](const Json&, Outer& o, const JsonDocument*) -> Status {
                           // The value is ignored, so `count`, or its other spelling `tally`,
                           // reads with a value of any type. Giving both is a duplicate, reported
                           // under the name `count`.
                           ++o.alias_hits;
                           return ok_status();
                         },
                         nullptr, "tally"},
    };
    return kFields;
  }
};

namespace {

struct FieldCase {
  const char* name;
  const char* text;
  const char* error;  // "" when it reads
};

class FieldReading : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldReading, NamesTheFirstProblem) {
  const FieldCase& c = GetParam();
  JsonRead read = read_json_document(c.text);
  // Each text is well-formed JSON, so an error further down comes from the record reader.
  ASSERT_TRUE(read.ok());
  // Without the document pointer the reader could not tell that a key was given twice, as the tree
  // holds just the later value.
  auto record = JsonCodec<Outer>::read(read.document().root, &read.document());
  if (*c.error == '\0') {
    EXPECT_TRUE(record.ok()) << record.error();
  } else {
    ASSERT_FALSE(record.ok());
    EXPECT_EQ(record.error(), c.error);
  }
}

// Some cases fix an order or a scope. `{"flag": 1}` also lacks `name`, yet the wrong type is
// reported first. Repeated keys count when they name a row of the record being read, nested
// records included; unknown keys and the keys of the `inner` map may repeat.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldReading,
    testing::Values(
        FieldCase{"Minimal", R"({"name": "n"})", ""},
        FieldCase{"UnknownKeysAnyValueAndRepeated", R"({"name": "n", "x": {"y": [1]}, "x": 2})", ""},
        FieldCase{"NotAnObject", R"([1])", "invalid type: sequence, expected struct Outer"},
        FieldCase{"Missing", R"({"flag": true})", "missing field `name`"},
        FieldCase{"TypeBeforeMissing", R"({"flag": 1})", "invalid type: integer `1`, expected a boolean"},
        FieldCase{"RepeatedKnownKey", R"({"name": "a", "name": "b"})", "duplicate field `name`"},
        FieldCase{"RepeatedInNestedRecord", R"({"name": "a", "inner": {"k": {"note": "1", "note": null}}})",
                  "duplicate field `note`"},
        FieldCase{"RepeatedMapKeyLaterWins", R"({"name": "a", "inner": {"k": {}, "k": {}}})", ""},
        FieldCase{"BothSpellingsOfOneRow", R"({"name": "a", "count": 1, "tally": 2})", "duplicate field `count`"},
        FieldCase{"ListElement", R"({"name": "a", "tags": ["x", 5]})", "invalid type: integer `5`, expected a string"},
        FieldCase{"FloatText", R"({"name": 1e3})", "invalid type: floating point `1000.0`, expected a string"},
        FieldCase{"StringQuoted", R"({"name": "n", "flag": "a\"b\n"})",
                  "invalid type: string \"a\\\"b\\n\", expected a boolean"},
        FieldCase{"BoundNull", R"({"name": "n", "bound": null})", ""},
        FieldCase{"BoundText", R"({"name": "n", "bound": "1"})", "invalid type: string \"1\", expected f64"},
        FieldCase{"NestedNotRecord", R"({"name": "n", "inner": {"k": true}})",
                  "invalid type: boolean `true`, expected struct Inner"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldReading, WritesRowsInTableOrder) {
  Outer o;
  o.name = "n";
  o.tags = {"a"};
  // One map entry only, since an unordered_map promises no order and the whole text is compared.
  o.inner["k"].note = "x";
  // The unset `bound` is written as null and the default `flag` as false, while the `count` row,
  // which has no writer, leaves nothing in the text.
  EXPECT_EQ(JsonCodec<Outer>::write(o).dump(),
            R"({"name":"n","flag":false,"tags":["a"],"bound":null,"inner":{"k":{"note":"x"}}})");
}

}  // namespace
}  // namespace qm
