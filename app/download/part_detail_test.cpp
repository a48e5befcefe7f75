/*
 * Feeds literal JSON bodies to decode_part_detail and holds the results against literal expected
 * texts. The main table runs through one parameterized test that decodes a body, encodes the
 * record again and compares the parsed trees, so a case states its whole result as one JSON text.
 * A second table crosses bodies holding a "@" mark with generated members the decoder does not
 * know, and expects the same record or the same error as without them. The remaining tests fix the
 * nesting limit, the exact encoded bytes and the round trip from record to text and back.
 */
#include "app/download/part_detail.h"

#include <gtest/gtest.h>

#include "tests/support/skipped_members.h"

namespace qm {
namespace {

// The encoding of a record in which nothing was set. Table cases compare it as a parsed tree, but
// DefaultIsExact compares it byte for byte, so member order and the lack of white space count
// here.
constexpr const char* kDefaultEncoded =
    R"({"price":[],"attributes":{},"symbol_ndjson":null,"footprint_qmfp":null,"model_title":null,)"
    R"("model_transform":null,"designator":null,"has_model":false,"detail_url":null,"offers":[]})";

// A rejected case leaves encoded null, and the test returns before reading it. An accepted case
// must set it, because it is parsed as soon as the ok check has passed.
struct DecodeCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Turned into a string_view up to its first NUL, so a case cannot hold a raw NUL byte.
  const char* body;
  bool ok;
  // For accepted bodies: the encoding of the decoded record.
  const char* encoded = nullptr;
};

// The tier cases mark the edges of `qty`. 10.0 and 1e1 are refused although their value is whole,
// because the token itself must be an integer. 9223372036854775808 is one above the largest signed
// 64-bit value and is refused, while -9223372036854775808 is the smallest and is kept. In
// QFromRoundTrip a tier read from "qFrom":10 is written as "qty":10, and a price of 1 comes out as
// 1.0 because the field is a double.
const DecodeCase kDecodeCases[] = {
    {"EmptyObject", "{}", true, kDefaultEncoded},
    {"WhiteSpaceAround", " \t\r\n{}\n ", true, kDefaultEncoded},
    {"EmptyBody", "", false},
    {"OnlySpace", "  ", false},
    {"TrailingText", "{} x", false},
    {"SecondValue", "{}{}", false},
    {"ByteOrderMark", "\xEF\xBB\xBF{}", false},
    {"NotAnObject", "[]", false},
    {"Null", "null", false},
    {"String", R"("x")", false},
    {"NullPrice", R"({"price":null})", false},
    {"PriceObject", R"({"price":{}})", false},
    {"NullOffers", R"({"offers":null})", false},
    {"NullAttributes", R"({"attributes":null})", false},
    {"NullHasModel", R"({"has_model":null})", false},
    {"NumberHasModel", R"({"has_model":1})", false},
    {"HasModelTrue", R"({"has_model":true})", true,
     R"({"price":[],"attributes":{},"symbol_ndjson":null,"footprint_qmfp":null,"model_title":null,)"
     R"("model_transform":null,"designator":null,"has_model":true,"detail_url":null,"offers":[]})"},
    {"NullTextsAreAbsent", R"({"symbol_ndjson":null,"footprint_qmfp":null,"model_title":null,"designator":null})",
     true, kDefaultEncoded},
    {"NumberText", R"({"symbol_ndjson":5})", false},
    {"Texts", R"({"symbol_ndjson":"[\"PART\",\"X\"]\n","detail_url":"/p/1","model_title":"M","model_transform":"T","designator":"R?","footprint_qmfp":"{}"})",
     true,
     R"({"price":[],"attributes":{},"symbol_ndjson":"[\"PART\",\"X\"]\n","footprint_qmfp":"{}","model_title":"M",)"
     R"("model_transform":"T","designator":"R?","has_model":false,"detail_url":"/p/1","offers":[]})"},
    {"AttributeValues", R"({"attributes":{"n":5,"z":null,"a":["x"],"o":{"k":[1,2]},"t":true,"s":"10 kΩ"}})", true,
     R"({"price":[],"attributes":{"a":"[\"x\"]","n":"5","o":"{\"k\":[1,2]}","s":"10 kΩ","t":"true","z":""},)"
     R"("symbol_ndjson":null,"footprint_qmfp":null,"model_title":null,"model_transform":null,"designator":null,)"
     R"("has_model":false,"detail_url":null,"offers":[]})"},
    {"AttributeRepeatedLaterWins", R"({"attributes":{"k":"1","k":"2"}})", true,
     R"({"price":[],"attributes":{"k":"2"},"symbol_ndjson":null,"footprint_qmfp":null,"model_title":null,)"
     R"("model_transform":null,"designator":null,"has_model":false,"detail_url":null,"offers":[]})"},
    {"QFromRoundTrip", R"({"price":[{"qFrom":10,"price":0.5},{"qty":100,"price":1}]})", true,
     R"({"price":[{"qty":10,"price":0.5},{"qty":100,"price":1.0}],"attributes":{},"symbol_ndjson":null,)"
     R"("footprint_qmfp":null,"model_title":null,"model_transform":null,"designator":null,"has_model":false,)"
     R"("detail_url":null,"offers":[]})"},
    {"TierDefaults", R"({"price":[{}]})", true,
     R"({"price":[{"qty":0,"price":0.0}],"attributes":{},"symbol_ndjson":null,"footprint_qmfp":null,)"
     R"("model_title":null,"model_transform":null,"designator":null,"has_model":false,"detail_url":null,"offers":[]})"},
    {"QtyWithFraction", R"({"price":[{"qty":10.0,"price":0.5}]})", false},
    {"QtyWithExponent", R"({"price":[{"qty":1e1,"price":0.5}]})", false},
    {"QtyString", R"({"price":[{"qty":"10","price":0.5}]})", false},
    {"QtyNull", R"({"price":[{"qty":null}]})", false},
    {"QtyBeyondInt64", R"({"price":[{"qty":9223372036854775808}]})", false},
    {"QtyMinInt64", R"({"price":[{"qty":-9223372036854775808}]})", true,
     R"({"price":[{"qty":-9223372036854775808,"price":0.0}],"attributes":{},"symbol_ndjson":null,)"
     R"("footprint_qmfp":null,"model_title":null,"model_transform":null,"designator":null,"has_model":false,)"
     R"("detail_url":null,"offers":[]})"},
    {"QtyAndQFrom", R"({"price":[{"qty":1,"qFrom":1}]})", false},
    {"QtyTwice", R"({"price":[{"qty":1,"qty":2}]})", false},
    {"TierPriceTwice", R"({"price":[{"price":1,"price":2}]})", false},
    {"TierPriceNull", R"({"price":[{"price":null}]})", false},
    {"TierPriceString", R"({"price":[{"price":"1"}]})", false},
    {"TierPriceHuge", R"({"price":[{"price":1e400}]})", false},
    {"TierNotObject", R"({"price":[5]})", false},
    {"UnknownMembersSkipped",
     R"({"x":null,"y":[1,{"a":2,"a":3}],"z":{"price":null},"w":"s","v":1.5,"u":false,"has_model":false})", true,
     kDefaultEncoded},
    {"UnknownTierAndOfferMembersRepeat", R"({"price":[{"n":1,"n":2}],"offers":[{"n":1,"n":2}]})", true,
     R"({"price":[{"qty":0,"price":0.0}],"attributes":{},"symbol_ndjson":null,"footprint_qmfp":null,)"
     R"("model_title":null,"model_transform":null,"designator":null,"has_model":false,"detail_url":null,)"
     R"("offers":[{"source":"","pn":"","url":null}]})"},
    {"UnknownMemberMalformed", R"({"x":[1,}})", false},
    {"KnownMemberTwice", R"({"has_model":true,"has_model":true})", false},
    {"PriceTwice", R"({"price":[],"price":[]})", false},
    {"TextTwice", R"({"designator":"R?","designator":null})", false},
    {"CaseSensitiveNames", R"({"Price":null,"HAS_MODEL":null})", true, kDefaultEncoded},
    {"Offers", R"({"offers":[{"source":"mouser","pn":"595-X","url":"/ProductDetail/X"},{"source":"digikey","url":null}]})",
     true,
     R"({"price":[],"attributes":{},"symbol_ndjson":null,"footprint_qmfp":null,"model_title":null,)"
     R"("model_transform":null,"designator":null,"has_model":false,"detail_url":null,)"
     R"("offers":[{"source":"mouser","pn":"595-X","url":"/ProductDetail/X"},{"source":"digikey","pn":"","url":null}]})"},
    {"OfferPnNull", R"({"offers":[{"source":"mouser","pn":null}]})", false},
    {"OfferSourceNumber", R"({"offers":[{"source":1}]})", false},
    {"OfferUrlTwice", R"({"offers":[{"url":null,"url":null}]})", false},
    {"OfferNotObject", R"({"offers":["mouser"]})", false},
    {"EscapedTexts", R"({"designator":"a\"b\\c\n\u0001é\ud83d\ude00"})", true,
     R"({"price":[],"attributes":{},"symbol_ndjson":null,"footprint_qmfp":null,"model_title":null,)"
     R"("model_transform":null,"designator":"a\"b\\c\n\u0001é😀","has_model":false,"detail_url":null,"offers":[]})"},
    {"IllFormedUtf8", "{\"designator\":\"\xFF\"}", false},
    {"Comment", "{} // x", false},
};

// Builds an object whose one unknown member holds depth arrays inside each other: nested(2) gives
// {"deep":[[]]}. The depth is therefore met while skipping, not while reading a known field, and
// the object itself adds one more level.
std::string nested(int depth) {
  return R"({"deep":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// The limit lies somewhere between the two smaller depths, and this test does not pin the exact
// number. The million levels are there because a reader recursing without a limit would run out of
// stack and crash instead of returning an error.
TEST(DecodeDetailDepth, NestingIsBounded) {
  EXPECT_TRUE(decode_part_detail(nested(120)).ok());
  EXPECT_FALSE(decode_part_detail(nested(200)).ok());
  EXPECT_FALSE(decode_part_detail(nested(1000000)).ok());
}

// Has no state of its own; it only ties the parameter type to the tests below.
class DecodeDetail : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeDetail, DecodesOrRejects) {
  const auto& c = GetParam();
  auto decoded = decode_part_detail(c.body);
  // The streamed text picks the side that exists: the decoded record when a body was wrongly
  // accepted, the error message when it was wrongly rejected.
  ASSERT_EQ(decoded.ok(), c.ok) << (decoded.ok() ? encode_part_detail(*decoded) : decoded.error().message);
  if (!c.ok) return;
  // Attribute order is the hash map's: compare parsed objects, sorted.
  auto got = nlohmann::json::parse(encode_part_detail(*decoded));
  // nlohmann::json keeps object members sorted and treats 1 and 1.0 as equal, so this comparison
  // covers the values but neither member order nor number format. Order is checked below, number
  // format by the exact-text test.
  auto want = nlohmann::json::parse(c.encoded);
  EXPECT_EQ(got, want);
  // The members are always all there, in declaration order.
  auto ordered = to_json(*decoded);
  // The names are collected from the tree that to_json returns, since the sorted trees compared
  // above can no longer show the order in which members were written.
  std::vector<std::string> keys;
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"price", "attributes", "symbol_ndjson", "footprint_qmfp", "model_title",
                                            "model_transform", "designator", "has_model", "detail_url", "offers"}));
}

INSTANTIATE_TEST_SUITE_P(Bodies, DecodeDetail, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- members the record, a price tier or an offer does not know ------------

// The body of the report: each member alone passes, and so must all of them.
TEST(DecodeDetailSkipping, UnknownMembersHoldingKnownNames) {
  // Read as the record's own members, the null price, null has_model and numeric offers would each
  // be refused, and so would the repeated qty in the array. They sit inside unknown members, so
  // none of them may count, and the real price that follows must still decode to one tier of
  // quantity 1.
  auto decoded = decode_part_detail(
      R"({"designator": "D", "unknown_object": {"price": null, "has_model": null, "offers": 5},)"
      R"( "unknown_array": [{"qty": 1.5, "qty": "x"}], "price": [{"qty": 1, "price": 1}]})");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->designator, "D");
  EXPECT_EQ(decoded->price, (std::vector<PriceTier>{{1, 1.0}}));
  EXPECT_FALSE(decoded->has_model);
  EXPECT_TRUE(decoded->offers.empty());
}

// A fixture with "@" where skipped members go (in the record, a tier or an
// offer); what it decodes to, or the message that refuses it, must not change
// when they are there.
struct SkipFixture {
  const char* name;
  const char* body;
  // The complete message expected, which must stay the same whichever members replace the "@".
  const char* error;  // nullptr when the body decodes
};

// The refused bodies pin which fault is reported. TierBothSpellings gives "qty" and then "qFrom";
// both fill one field, so the message names `qty`. The ThenMore cases place further members after
// the fault, and the message must still be about the duplicate. In WrongType the skipped members
// come before the bad price and may not change how its type is described.
const SkipFixture kSkipFixtures[] = {
    {"Record", R"({@,"designator":"D","price":[{"qty":1,"price":2}],"has_model":true,"attributes":{"k":"v"},"offers":[{"source":"s","pn":"p"}]})",
     nullptr},
    {"RecordBetweenMembers", R"({"price":[{"qty":1}],@,"offers":[{"pn":"p","url":null}]})", nullptr},
    {"RecordLast", R"({"symbol_ndjson":"s","footprint_qmfp":null,@})", nullptr},
    {"Tier", R"({"price":[{@,"qFrom":10,"price":0.5},{"qty":100,"price":0.25}]})", nullptr},
    {"TierBeforeAnother", R"({"price":[{"qty":1,@},{"qty":2,"price":1}],"offers":[{"pn":"p"}]})", nullptr},
    {"Offer", R"({"offers":[{@,"source":"mouser","pn":"1","url":"/u"},{"source":"digikey","pn":"2"}]})", nullptr},
    {"OfferBeforeAnother", R"({"offers":[{"pn":"a",@},{"pn":"b"}],"price":[{"qty":3}]})", nullptr},
    {"KnownTwiceAcross", R"({"designator":"D",@,"designator":"E"})", "duplicate field `designator`"},
    {"KnownTwiceAfter", R"({@,"has_model":true,"has_model":false})", "duplicate field `has_model`"},
    {"TierKnownTwice", R"({"price":[{"qty":1},{"price":1,@,"price":2}]})", "duplicate field `price`"},
    {"TierBothSpellings", R"({"price":[{"qty":1,@,"qFrom":2}]})", "duplicate field `qty`"},
    {"OfferKnownTwice", R"({"offers":[{"url":"a",@,"url":"b"}]})", "duplicate field `url`"},
    {"OfferKnownTwiceThenMore",
     R"({"offers":[{"pn":"a",@,"pn":"b"}],"designator":"D","has_model":true,"detail_url":null,"model_title":null})",
     "duplicate field `pn`"},
    {"TierKnownTwiceThenMore", R"({"price":[{"qty":1,"qty":2,@}],"a":1,"b":2,"c":3,"d":4,"e":5})",
     "duplicate field `qty`"},
    {"WrongType", R"({@,"price":null})", "invalid type for `price`: null, expected a sequence"},
    {"TierWrongType", R"({"price":[{@,"qty":1.5}]})", "invalid type for `qty`: a floating point number, expected an i64 integer"},
    {"OfferWrongType", R"({"offers":[{@,"pn":null}]})", "invalid type for `pn`: null, expected a string"},
};

// GoogleTest finds this through the namespace of SkipFixture and uses it when it prints a
// parameter. Without it the struct would be dumped as raw bytes.
void PrintTo(const SkipFixture& fixture, std::ostream* out) { *out << fixture.name; }

// The tuple order, fixture first and members second, is the order of the generators given to
// Combine and of the std::get calls in the name function.
class DecodeDetailSkipping
    : public ::testing::TestWithParam<std::tuple<SkipFixture, qm::testing_support::SkippedMembers>> {};

TEST_P(DecodeDetailSkipping, SkippedMembersChangeNothing) {
  const auto& [fixture, members] = GetParam();
  // A null error pointer has to become nullopt here, because a std::string cannot be built from a
  // null pointer. nullopt stands for a body that decodes.
  qm::testing_support::expect_members_skipped(decode_part_detail, fixture.body,
                                   fixture.error ? std::optional<std::string>(fixture.error) : std::nullopt,
                                   members.text);
}

// Combine makes one test for each pair, so a fixture added to the table is tried with every
// skipped member and needs no further code.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DecodeDetailSkipping,
    ::testing::Combine(::testing::ValuesIn(kSkipFixtures),
                       ::testing::ValuesIn(qm::testing_support::skipped_members(
                           {"price", "qty", "qFrom", "pn", "url", "has_model", "designator", "offers"}))),
    [](const auto& info) {
      // Both halves are needed, since either name alone occurs in many pairs and GoogleTest
      // refuses repeated test names.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// What the strict reading refuses for a reason stays refused inside a member
// that is otherwise skipped.
TEST(DecodeDetailSkipping, SkippedMembersMustStillBeSoundJson) {
  for (const char* body : {
           "{\"skip\":\"\xFF\",\"has_model\":true}",        // ill-formed UTF-8
           R"({"skip":{"a":[1,}},"has_model":true})",        // malformed
           R"({"skip":{"a":1}} x)",                          // trailing text
           R"({"skip":1)",                                   // never closed
       }) {
    EXPECT_FALSE(decode_part_detail(body).ok()) << body;
  }
  // All 200 arrays are closed, so depth is the only thing wrong with this body and the message can
  // be pinned exactly.
  EXPECT_EQ(decode_part_detail(R"({"skip":)" + std::string(200, '[') + std::string(200, ']') + "}").error(),
            "recursion limit exceeded");
}

// An exact comparison works here because the attributes are empty and no hash order enters the
// text.
TEST(EncodeDetail, DefaultIsExact) { EXPECT_EQ(encode_part_detail(PartDetail{}), kDefaultEncoded); }

// Uses a single attribute on purpose: with two, their order would be the hash map's and the text
// could not be fixed. The second offer shows the difference between an empty part number, written
// as "", and an absent url, written as null.
TEST(EncodeDetail, ExactTextWithTiersAndOffers) {
  PartDetail d;
  d.price = {{1, 0.0123}, {10, 0.1}};
  d.attributes = {{"Resistance", "10kΩ"}};
  d.symbol_ndjson = "[\"PART\",\"R\"]\n";
  d.has_model = true;
  d.offers = {{"mouser", "71-CRCW060310K0FKEA", std::string("/ProductDetail/Vishay")}, {"digikey", "", {}}};
  EXPECT_EQ(encode_part_detail(d),
            R"({"price":[{"qty":1,"price":0.0123},{"qty":10,"price":0.1}],"attributes":{"Resistance":"10kΩ"},)"
            R"("symbol_ndjson":"[\"PART\",\"R\"]\n","footprint_qmfp":null,"model_title":null,"model_transform":null,)"
            R"("designator":null,"has_model":true,"detail_url":null,)"
            R"("offers":[{"source":"mouser","pn":"71-CRCW060310K0FKEA","url":"/ProductDetail/Vishay"},)"
            R"({"source":"digikey","pn":"","url":null}]})");
}

TEST(EncodeDetail, RoundTripsThroughDecode) {
  PartDetail d;
  // These values break a lossy number format. 0.1 + 0.2 is 0.30000000000000004 and needs 17
  // significant digits, 1e-300 needs an exponent, and INT64_MAX would be rounded if it passed
  // through a double.
  d.price = {{1, 0.1 + 0.2}, {-5, 1e-300}, {INT64_MAX, 12345.678}};
  // The quote in the last key and the control character in its value must be escaped on writing
  // and restored on reading.
  d.attributes = {{"a", "1"}, {"b", ""}, {"c\"", "\x01"}};
  d.footprint_qmfp = "{\"name\":\"x\"}";
  d.model_title = "t";
  d.model_transform = "0,0,0";
  d.designator = "U?";
  d.detail_url = "https://example.com/x";
  d.offers = {{"mouser", "p", std::string("u")}};
  auto back = decode_part_detail(encode_part_detail(d));
  ASSERT_TRUE(back.ok()) << back.error();
  // Compares doubles exactly and the map without regard to order. symbol_ndjson was never set, so
  // this also shows that an absent text survives as null and returns absent.
  EXPECT_EQ(*back, d);
}

}  // namespace
}  // namespace qm
