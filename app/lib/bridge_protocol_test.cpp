// Bridge messages, reply envelopes, the page's origin and the navigation rules.
#include "app/lib/bridge_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/common/json_describe.h"
#include "app/common/json_text.h"
#include "app/common/json_write.h"

namespace qm {
namespace {

// Checks the bridge rules and the JSON helpers they build on, mostly with tables of inputs and
// expected results. Messages are parsed from text, replies are compared as exact text, and
// navigation is tried with the request's flags in different combinations. The last tests cover how
// values are described, which texts are refused, and how integers beyond 64 bits are carried. No
// test needs a window or shares state with another.
TEST(BridgeMessages, ReadsBothShapes) {
  // 9223372036854775808 is one more than the largest signed 64-bit integer, so it shows that
  // parsing keeps the number exact as unsigned and leaves refusing it to the argument reader.
  auto invoke = parse_bridge_message(R"({"kind":"invoke","cmd":"get_part","args":{"lcsc":9223372036854775808}})");
  ASSERT_TRUE(invoke.ok()) << invoke.error();
  EXPECT_EQ(invoke->kind, BridgeMessage::Kind::invoke);
  EXPECT_EQ(invoke->name, "get_part");
  EXPECT_TRUE(invoke->args["lcsc"].is_number_unsigned());

  auto plugin = parse_bridge_message(R"({"kind":"plugin","name":"dialog.open","args":{"directory":true}})");
  ASSERT_TRUE(plugin.ok());
  EXPECT_EQ(plugin->kind, BridgeMessage::Kind::plugin);
  EXPECT_EQ(plugin->name, "dialog.open");

  auto bare = parse_bridge_message(R"({"kind":"invoke","cmd":"detect_kicad"})");
  ASSERT_TRUE(bare.ok());
  // Null, not an empty object, stands for arguments that were not given.
  EXPECT_TRUE(bare->args.is_null());
}

TEST(BridgeMessages, RefusesOtherShapes) {
  // These fail at different steps: unreadable text, a value that is no object, a missing or
  // unknown kind, and a name that is absent, no string, or under the other kind's key, as with
  // "plugin" and "cmd".
  for (const char* text : {"", "[]", "5", R"({"cmd":"x"})", R"({"kind":"invoke"})", R"({"kind":"invoke","cmd":5})",
                           R"({"kind":"other","cmd":"x"})", R"({"kind":"plugin","cmd":"x"})", "{\"kind\":"}) {
    auto m = parse_bridge_message(text);
    ASSERT_FALSE(m.ok()) << text;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(m.error().message.rfind("malformed bridge message: ", 0), 0u) << m.error();
  }
}

TEST(BridgeReplies, Envelopes) {
  EXPECT_EQ(bridge_reply_text(Json{{"a", 1}, {"b", nullptr}}), R"({"ok":true,"value":{"a":1,"b":null}})");
  EXPECT_EQ(bridge_reply_text(Json(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(bridge_reply_text(fail("Command x not found")), R"({"ok":false,"error":"Command x not found"})");
  // JSON has no form for infinity or NaN, and the byte 0xff can never occur in UTF-8.
  Json odd = Json::array({std::numeric_limits<double>::infinity(), std::nan(""), "bad\xff"});
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character.
  EXPECT_EQ(bridge_reply_text(odd), "{\"ok\":true,\"value\":[null,null,\"bad\xEF\xBF\xBD\"]}");
  // Records written ahead as text go in as they are.
  EXPECT_EQ(bridge_reply_text(encoded_json(R"([{"lcsc":1}])")), R"({"ok":true,"value":[{"lcsc":1}]})");
  // Error texts get the same byte replacement as values, and their quotes are escaped so that the
  // envelope stays valid JSON.
  EXPECT_EQ(bridge_reply_text(fail("bad\xff \"x\"")), "{\"ok\":false,\"error\":\"bad\xEF\xBF\xBD \\\"x\\\"\"}");
}

TEST(PageOrigin, OnlyTheAppOrigin) {
  EXPECT_TRUE(is_page_uri("quillmar://app/index.html"));
  EXPECT_TRUE(is_page_uri("quillmar://app/"));
  // The near misses matter most: the origin without its slash, a longer host that begins the same,
  // and the scheme in capitals, which is refused because this comparison heeds case.
  for (const char* uri : {"quillmar://app", "quillmar://apps/index.html", "quillmar://other/", "https://app/",
                          "about:blank", "file:///index.html", "QUILLMAR://app/", ""}) {
    EXPECT_FALSE(is_page_uri(uri)) << uri;
  }
}

// One navigation request with its two flags and the decision expected for it.
struct NavCase {
  const char* uri;
  bool new_window;
  bool link_click;
  Navigation expected;
};

TEST(Navigation, Table) {
  const NavCase cases[] = {
      {"quillmar://app/index.html", false, false, Navigation::allow},
      {"quillmar://app/index.html#x", false, true, Navigation::allow},
      {"about:blank", false, false, Navigation::allow},
      {"https://example.com/", false, true, Navigation::block},  // a link without target "_blank"
      {"http://example.com/", false, false, Navigation::block},
      {"file:///etc/passwd", false, true, Navigation::block},
      {"quillmar://other/x", false, false, Navigation::block},
      {"https://example.com/datasheet.pdf", true, true, Navigation::open_externally},
      {"HTTP://example.com/", true, true, Navigation::open_externally},
      {"mailto:someone@example.com", true, true, Navigation::open_externally},
      {"tel:+123", true, true, Navigation::open_externally},
      {"https://example.com/", true, false, Navigation::block},  // window.open from script
      {"file:///tmp/x", true, true, Navigation::block},
      {"javascript:alert(1)", true, true, Navigation::block},
      {"quillmar://app/index.html", true, true, Navigation::block},
  };
  // The message repeats the whole request, because the same address appears with different flags
  // and would not identify the row alone.
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation(c.uri, c.new_window, c.link_click), c.expected)
        << c.uri << " new_window=" << c.new_window << " link_click=" << c.link_click;
  }
}

TEST(JsonReading, DescribesValues) {
  // Numbers are described by value, not as written: 1E2 becomes `100.0` and 1e-7 becomes
  // `0.0000001`. The sign of -0.0 is kept, and an integer of 23 digits is still an integer with
  // all its digits.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"-5", "integer `-5`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"99999999999999999999999", "integer `99999999999999999999999`"},
      {"1.5", "floating point `1.5`"},
      {"-0.0", "floating point `-0.0`"},
      {"1E2", "floating point `100.0`"},
      {"0.1", "floating point `0.1`"},
      {"1e-7", "floating point `0.0000001`"},
      {R"("tab\there")", R"(string "tab\there")"},
      {R"("\u0001")", R"(string "\u{1}")"},
      {R"("é")", R"(string "é")"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [text, description] : cases) {
    auto v = read_json_text(text);
    ASSERT_TRUE(v.ok()) << text;
    EXPECT_EQ(describe_json_value(*v), description) << text;
  }
}

TEST(JsonReading, RejectsWhatIsNotOneValue) {
  // Among these are a second value after the first, a byte order mark before it, a trailing comma
  // and ill-formed UTF-8 within a string.
  for (const char* text : {"", "{", "{} x", "\xEF\xBB\xBF{}", "[1,]", "\"\xff\""}) {
    EXPECT_FALSE(read_json_text(text).ok()) << text;
  }
}

TEST(JsonReading, BigIntegersBecomeNumbersForRecordReaders) {
  auto v = read_json_text(R"({"a":[123456789012345678901234567890, 1]})");
  ASSERT_TRUE(v.ok());
  // The reader keeps such an integer in a form of its own, so none of its digits are lost until
  // plain_json is called.
  EXPECT_TRUE(is_big_integer((*v)["a"][0]));
  Json plain = plain_json(*v);
  ASSERT_TRUE(plain["a"][0].is_number_float());
  // A double holds about 17 significant digits, so the 30-digit integer is rounded; its neighbour
  // 1 is left unchanged.
  EXPECT_DOUBLE_EQ(plain["a"][0].get<double>(), 1.2345678901234568e29);
  EXPECT_EQ(plain["a"][1], 1);
}

}  // namespace
}  // namespace qm
