// The piecewise writer against the library's own dump: the same bytes for
// every kind of value, awkward texts and doubles included, and pre-written
// text copied in where a marker stands.
#include "app/common/json_write.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "app/common/json_text.h"

namespace qm {
namespace {

std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string string_text(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

std::string number_text(double d) {
  std::string out;
  append_json_number(out, d);
  return out;
}

TEST(JsonWrite, TextsAsDumpWritesThem) {
  std::vector<std::string> texts = {
      "", "plain", "quote \" backslash \\ slash /", "\b\f\n\r\t", std::string("nul\0inside", 10), "\x7f",
      "\xCE\xA9 \xE2\x84\x83 \xF0\x9F\x94\x8C \xE2\x80\xA8", "\xEF\xBB\xBF" "bom",
      // Ill-formed: a lone continuation, a cut sequence, an overlong form,
      // a surrogate, bytes that never occur, a cut sequence at the end.
      "\x80", "\xC3(", "\xC0\xAF", "\xED\xA0\x80", "a\xFF\xFE" "b", "end\xE2\x82", "\xF4\x90\x80\x80"};
  // Each byte alone and at each place of a longer text (which is scanned
  // eight bytes at a time).
  for (int c = 0; c < 0x100; ++c) {
    texts.push_back(std::string(1, static_cast<char>(c)) + "x");
    for (std::size_t at : {0, 3, 7, 8, 13, 16}) {
      std::string t = "abcdefghijklmnopq";
      t[at] = static_cast<char>(c);
      texts.push_back(t);
    }
  }
  for (const auto& t : texts) EXPECT_EQ(string_text(t), dumped(Json(t))) << testing::PrintToString(t);
}

TEST(JsonWrite, NumbersAsDumpWritesThem) {
  const double doubles[] = {0.0, -0.0, 1.0, -1.5, 0.1, 0.1 + 0.2, 1e-7, 1e-5, 1e-4, 123456789012345.0, 1e15, 1e16,
                            1e21, 5e-324, 2.2250738585072014e-308, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 0.0012, 4.7e3};
  for (double d : doubles) EXPECT_EQ(number_text(d), dumped(Json(d))) << d;
  // Arbitrary bit patterns cover the digit generation's other paths.
  std::mt19937_64 bits(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t b = bits();
    double d;
    std::memcpy(&d, &b, sizeof d);
    ASSERT_EQ(number_text(d), dumped(Json(d))) << b;
  }
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max()}) {
    std::string out;
    append_json_number(out, n);
    EXPECT_EQ(out, dumped(Json(n)));
  }
}

TEST(JsonWrite, WholeValuesAsDumpWritesThem) {
  const Json values[] = {
      nullptr, true, false, 42, std::uint64_t{18446744073709551615u}, -3.25, "text",
      Json::array(), Json::object(),
      Json::parse(R"({"b":1,"a":[1,2.5,"x",null,{"k\"ey\u0001":false}],"":{}})"),
      Json::binary({1, 2, 3}, 9), Json::binary({4, 5})};
  for (const Json& v : values) EXPECT_EQ(json_value_text(v), dumped(v)) << dumped(v);
  // Object keys keep the order they were added in.
  Json ordered = Json::object();
  ordered["z"] = 1;
  ordered["a"] = 2;
  EXPECT_EQ(json_value_text(ordered), R"({"z":1,"a":2})");
}

TEST(JsonWrite, MarkersAreWrittenAsTheirText) {
  Json reply = Json::object();
  reply["rows"] = encoded_json(R"([{"lcsc":1,"price":0.5}])");
  reply["one"] = encoded_json("null");
  reply["big"] = *read_json_text("123456789012345678901234567890");
  EXPECT_TRUE(is_encoded_json(reply["rows"]));
  EXPECT_FALSE(is_encoded_json(reply["big"]));
  EXPECT_FALSE(is_encoded_json(Json::binary({1}, kBigIntegerSubtype)));
  EXPECT_EQ(json_value_text(reply), R"({"rows":[{"lcsc":1,"price":0.5}],"one":null,"big":1.2345678901234568e+29})");
  EXPECT_EQ(json_value_text(encoded_json("[]")), "[]");
}

}  // namespace
}  // namespace qm
