// The filter language, the line layout and the shared text helpers.
#include <gtest/gtest.h>

#include <random>

#include "app/common/utf8.h"
#include "app/logging/log_filter.h"
#include "app/logging/log_format.h"
#include "app/common/text_escape.h"

namespace qm::logging {
namespace {

// The cases pin down exact text for the filter language, the line layout, quoting and UTF-8
// repair. Tables of rows feed one parameterised check per topic, and single cases cover what needs
// no table. Line cases go through line(), which fills a Record and calls format_line with the
// fixed kTime, so expected strings can hold a literal time. The length cases rebuild the uncut
// line by hand and compare the cut result with it.
constexpr std::string_view kFrontendTarget = "frontend";

// ---- QM_LOG ------------------------------------------------------------------

struct FilterCase {
  // Becomes the last part of the test's name through the lambda at the end of the table, so it
  // must be unique there and made of letters and digits.
  const char* name;
  const char* qm_log;  // nullptr: unset
  Level level;
  const char* target;
  bool passes;
};

class QmLog : public ::testing::TestWithParam<FilterCase> {};

// The string is handed straight to from_env, so a QM_LOG set in the tester's shell has no
// influence on the rows.
TEST_P(QmLog, DecidesWhatPasses) {
  const auto& c = GetParam();
  EXPECT_EQ(Filter::from_env(c.qm_log).enabled(c.level, c.target), c.passes);
}

// Unset gives the default filter, while an empty string passes nothing. Where two pieces match,
// the more specific target decides in either direction: "debug,quillmar_parts_lib::db=warn" drops
// an info event from that target although debug alone would let it through. One bad piece discards
// the whole string: "debug,frontend=loud" drops debug for target "a" but passes info, which is the
// default and not the valid "debug" piece.
INSTANTIATE_TEST_SUITE_P(
    Table, QmLog,
    ::testing::Values(
        FilterCase{"UnsetInfo", nullptr, Level::info, "quillmar_parts_lib::db", true},
        FilterCase{"UnsetDebug", nullptr, Level::debug, "quillmar_parts_lib", false},
        FilterCase{"UnsetGtkInfo", nullptr, Level::info, "gtk::Gtk", false},
        FilterCase{"UnsetGtkWarn", nullptr, Level::warn, "gtk::Gdk", true},
        FilterCase{"UnsetWebKitInfo", nullptr, Level::info, "webkit::WebKit", false},
        FilterCase{"UnsetFrontendInfo", nullptr, Level::info, "frontend", true},
        FilterCase{"EmptyPassesNothing", "", Level::error, "quillmar_parts_lib", false},
        FilterCase{"DebugEverywhere", "debug", Level::debug, "frontend", true},
        FilterCase{"DebugNotTrace", "debug", Level::trace, "frontend", false},
        FilterCase{"LevelAnyCase", "DeBuG", Level::debug, "x", true},
        FilterCase{"TargetCoversChildren", "quillmar_parts_lib=debug", Level::debug, "quillmar_parts_lib::db", true},
        FilterCase{"TargetNotAPrefixMatch", "quillmar=debug", Level::error, "quillmar_parts_lib", false},
        FilterCase{"UnmatchedTargetIsOff", "quillmar_parts_lib=debug", Level::error, "frontend", false},
        FilterCase{"MostSpecificWinsDown", "debug,quillmar_parts_lib::db=warn", Level::info,
                   "quillmar_parts_lib::db", false},
        FilterCase{"MostSpecificWinsUp", "warn,quillmar_parts_lib::db=trace", Level::trace,
                   "quillmar_parts_lib::db::x", true},
        FilterCase{"OtherTargetsKeepGlobal", "warn,quillmar_parts_lib::db=trace", Level::info, "quillmar_parts_lib",
                   false},
        FilterCase{"Off", "off", Level::error, "a", false},
        FilterCase{"TargetOff", "info,frontend=off", Level::error, "frontend", false},
        FilterCase{"BareTargetIsTrace", "frontend", Level::trace, "frontend", true},
        FilterCase{"EmptyPiecesDropped", ",,debug,", Level::debug, "a", true},
        FilterCase{"OnlyCommas", ",", Level::error, "a", false},
        FilterCase{"BadLevelGivesDefault", "debug,frontend=loud", Level::debug, "a", false},
        FilterCase{"BadLevelDefaultStillInfo", "debug,frontend=loud", Level::info, "a", true},
        FilterCase{"BadPieceDefaultGtkWarn", "trace,a=b=c", Level::info, "gtk", false},
        FilterCase{"EmptyTargetRejected", "=debug", Level::debug, "a", false},
        FilterCase{"SpanSyntaxRejected", "a[span]=debug", Level::debug, "a", false},
        FilterCase{"InvalidUtf8GivesDefault", "\xff", Level::info, "a", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The maximum is the most verbose level that some target can reach, not the level of the
// untargeted piece: "warn,a=trace" gives trace though only "a" and its children get that far.
TEST(QmLogFilter, MaxLevel) {
  EXPECT_EQ(Filter::default_filter().max_level(), LevelFilter::info);
  EXPECT_EQ(Filter::from_env("warn,a=trace").max_level(), LevelFilter::trace);
  EXPECT_EQ(Filter::from_env("").max_level(), LevelFilter::off);
}

// ---- line layout -------------------------------------------------------------

const timespec kTime{1700000000, 123456789};  // 2023-11-14T22:13:20.123456Z

// Formats one event at kTime. The vectors are taken by value because Record keeps references to
// them; as parameters they live until format_line has built its own string.
std::string line(Level level, std::string_view target, std::string_view message, std::vector<Field> fields,
                 std::vector<SpanRecord> spans = {}, bool colour = false) {
  return format_line(kTime, Record{level, target, message, fields, spans}, colour);
}

// The 123456789 nanoseconds show as .123456, so the last digits are cut off and not rounded to
// .123457. The two spaces before INFO are the separator and one column of alignment.
TEST(LogLine, PlainEvent) {
  EXPECT_EQ(line(Level::info, "quillmar_parts_lib", "quillmar-parts started", {text("version", "0.3.0")}),
            "2023-11-14T22:13:20.123456Z  INFO quillmar_parts_lib: quillmar-parts started version=\"0.3.0\"\n");
}

TEST(LogLine, LevelsAreRightAligned) {
  // The time takes 27 characters, so substr(27) starts at the separator space and shows the
  // padding; other cases use substr(28) to skip that space as well.
  EXPECT_EQ(line(Level::error, "t", "m", {}).substr(27), " ERROR t: m\n");
  EXPECT_EQ(line(Level::warn, "t", "m", {}).substr(27), "  WARN t: m\n");
  EXPECT_EQ(line(Level::debug, "t", "m", {}).substr(27), " DEBUG t: m\n");
  EXPECT_EQ(line(Level::trace, "t", "m", {}).substr(27), " TRACE t: m\n");
}

// The text field escapes the quote, the backslash and the line feed, while the display fields keep
// their spaces and brackets without quotes. A reader of the log therefore can't split display
// values on spaces.
TEST(LogLine, TextAndDisplayFields) {
  EXPECT_EQ(line(Level::warn, "quillmar_parts_lib::state", "installed library file missing",
                 {text("library", "a\"b\\c\nd"), display("path", "/x y/z"), display("error", "No such file (os error 2)")})
                .substr(28),
            " WARN quillmar_parts_lib::state: installed library file missing library=\"a\\\"b\\\\c\\nd\" path=/x y/z "
            "error=No such file (os error 2)\n");
}

// A span without fields gets no empty braces, and the colons between spans have no space after
// them. With an empty message the first field follows the target's ": " directly, without a second
// space.
TEST(LogLine, NestedSpans) {
  EXPECT_EQ(line(Level::error, "quillmar_parts_lib::commands", "", {display("error", "boom")},
                 {{"download_library", {text("key", "k")}}, {"install", {}}, {"step", {text("a", "1"), display("b", "2")}}})
                .substr(28),
            "ERROR download_library{key=\"k\"}:install:step{a=\"1\" b=2}: quillmar_parts_lib::commands: error=boom\n");
}

// Line feeds in a message are kept, unlike those in a text field, so one event may cover several
// lines of the log. The panic report depends on this to keep its backtrace readable.
TEST(LogLine, MultiLineMessageStaysVerbatim) {
  EXPECT_EQ(line(Level::error, "t", "PANIC at x\nBacktrace:\n  0: f", {}).substr(28),
            "ERROR t: PANIC at x\nBacktrace:\n  0: f\n");
}

TEST(LogLine, EventWithoutMessage) {
  EXPECT_EQ(line(Level::info, "t", "", {text("a", "1"), display("b", "2")}).substr(28), " INFO t: a=\"1\" b=2\n");
  // With neither message nor fields the space after the target's colon stays, so the line ends in
  // a space before its line feed.
  EXPECT_EQ(line(Level::info, "t", "", {}).substr(28), " INFO t: \n");
}

TEST(LogLine, UnknownTime) {
  std::vector<Field> none;
  std::vector<SpanRecord> spans;
  EXPECT_EQ(format_line(std::nullopt, Record{Level::info, "t", "m", none, spans}, false), "<unknown time>  INFO t: m\n");
}

// A line past the cap keeps its first whole characters and says how long it
// was; the line within the cap, and the one exactly at it, stay whole.
struct LongLineCase {
  const char* name;
  std::string message;
  std::vector<Field> fields;
  bool colour;
  // Whether the row's line is over the cap, which selects between the check for an unchanged line
  // and the checks on the cut one.
  bool cut;
};

// GoogleTest calls this to show the parameter of a row, which gives the row's name in place of a
// dump of the object's bytes.
void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }

class LongLine : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLine, IsCutWithItsLength) {
  const auto& c = GetParam();
  const std::string whole = line(Level::info, kFrontendTarget, c.message, c.fields, {}, c.colour);
  // An empty message without fields yields just the prefix, with the row's colour sequences in it.
  // Its line feed is then dropped, because the length in the cut marker doesn't count one.
  std::string uncut = line(Level::info, kFrontendTarget, "", {}, {}, c.colour);
  uncut.pop_back();
  uncut += c.message;
  // Follows the layout without colour only, so a coloured row must have no fields; otherwise the
  // sequences around names and "=" would be absent from the expected text.
  for (const auto& f : c.fields) uncut += " " + f.name + "=" + (f.quoted ? quote_text(f.value) : f.value);
  if (!c.cut) {
    EXPECT_EQ(whole, uncut + "\n");
    return;
  }
  EXPECT_LE(whole.size(), kMaxLineBytes);
  // The lower bound catches a cut that throws away too much. Stepping back to a character boundary
  // costs at most three bytes, for a four-byte character, so a result of 16377 to 16384 bytes
  // leaves room for that.
  EXPECT_GT(whole.size(), kMaxLineBytes - 8);
  const std::string end = std::string(kLineCutMarker) + std::to_string(uncut.size()) + std::string(kLineCutEnd) + "\n";
  // Must stop the test here on failure: the sizes are unsigned, and the subtraction below would
  // wrap to a huge offset.
  ASSERT_GT(whole.size(), end.size());
  EXPECT_EQ(whole.substr(whole.size() - end.size()), end);
  // In a coloured line the four bytes of the colour reset stand between the kept text and the
  // marker, so they are not part of the kept text.
  const std::string kept = whole.substr(0, whole.size() - end.size() - (c.colour ? 4 : 0));
  EXPECT_EQ(uncut.substr(0, kept.size()), kept);
  // Fails if the cut went through the middle of a multi-byte character.
  EXPECT_TRUE(utf8::is_valid(whole));
  if (c.colour) {
    EXPECT_EQ(whole.substr(kept.size(), 4), "\x1b[0m");
  }
}

// Measures the prefix plus the line feed, 45 bytes here, so that the rows at the cap follow the
// layout without fixed numbers.
const std::string kLineStart = line(Level::info, "frontend", "", {});

INSTANTIATE_TEST_SUITE_P(
    Table, LongLine,
    ::testing::Values(
        LongLineCase{"TenMegabyteMessage", std::string(10'000'000, 'x') + "end", {}, false, true},
        LongLineCase{"TwoByteCharacters", std::string(1, 'a') + [] {
          std::string s;
          for (int i = 0; i < 20'000; ++i) s += "\xC3\xA9";
          return s;
        }(), {}, false, true},
        LongLineCase{"FourByteCharacters", [] {
          std::string s;
          for (int i = 0; i < 9'000; ++i) s += "\xF0\x9F\x98\x80";
          return s;
        }(), {}, false, true},
        LongLineCase{"LongTextField", "m", {text("value", std::string(100'000, '"'))}, false, true},
        LongLineCase{"ColouredLine", std::string(100'000, 'v'), {}, true, true},
        LongLineCase{"ExactlyAtTheCap", std::string(kMaxLineBytes - kLineStart.size(), 'x'), {}, false, false},
        LongLineCase{"OneByteOver", std::string(kMaxLineBytes - kLineStart.size() + 1, 'x'), {}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 999 nanoseconds are less than one microsecond and show as zero. The second value is the first
// second of the year 10000, where the sign and a fifth digit appear.
TEST(LogLine, TimeForms) {
  EXPECT_EQ(format_time(timespec{0, 999}), "1970-01-01T00:00:00.000000Z");
  EXPECT_EQ(format_time(timespec{253402300800, 0}), "+10000-01-01T00:00:00.000000Z");
}

// The level's padding lies inside its colour sequence, and each styled piece ends with its own
// reset, so the field's value after the dimmed "=" is plain.
TEST(LogLine, ColourOnlyWhenAsked) {
  const std::string plain = line(Level::info, "t", "m", {text("a", "1")}, {{"s", {}}}, false);
  const std::string coloured = line(Level::info, "t", "m", {text("a", "1")}, {{"s", {}}}, true);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[32m INFO\x1b[0m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[1ms\x1b[0m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[3ma\x1b[0m\x1b[2m=\x1b[0m\"1\""), std::string::npos);
}

// ---- quoting and UTF-8 ---------------------------------------------------------

TEST(QuoteText, Escapes) {
  EXPECT_EQ(quote_text(""), "\"\"");
  EXPECT_EQ(quote_text("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quote_text("\t\r\n"), "\"\\t\\r\\n\"");
  // The length is given because a plain literal would end at the zero byte and arrive empty.
  EXPECT_EQ(quote_text(std::string_view("\0", 1)), "\"\\0\"");
  EXPECT_EQ(quote_text("\x1b[31m\x7f"), "\"\\u{1b}[31m\\u{7f}\"");
  EXPECT_EQ(quote_text("it's Ünïcödé µ"), "\"it's Ünïcödé µ\"");
  // These two bytes are the control character U+0085, so the check has to work on decoded
  // characters and not on single bytes.
  EXPECT_EQ(quote_text("\xC2\x85"), "\"\\u{85}\"");
  // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(quote_text("a\xE2\x80\xA8" "b"), "\"a\\u{2028}b\"");
  EXPECT_EQ(quote_text("\xFF"), "\"\xEF\xBF\xBD\"");
}

// Only control characters are escaped and no quotes are put around the text, so the result can't
// be told apart from input that already held a backslash and an "n".
TEST(QuoteText, EscapeControlsLeavesQuotesAlone) {
  EXPECT_EQ(escape_controls("a\"b\\c\nd\r\x1b"), "a\"b\\c\\nd\\r\\u{1b}");
}

struct LossyCase {
  const char* name;
  std::string in;
  std::string out;
};

class Utf8Lossy : public ::testing::TestWithParam<LossyCase> {};

TEST_P(Utf8Lossy, ReplacesMaximalSubparts) { EXPECT_EQ(utf8::to_text_lossy(GetParam().in), GetParam().out); }

// A std::string and not a literal, so that the rows below can join several replacement characters
// with +.
const std::string R = "\xEF\xBF\xBD";

// A prefix that could still have begun a valid character is replaced as one unit: E2 82 before "x"
// gives one replacement. Bytes that can't continue are replaced one by one: ED may not be followed
// by A0, so the surrogate ED A0 80 gives three, and F4 90 80 80, beyond U+10FFFF, gives four.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Lossy,
    ::testing::Values(LossyCase{"Ascii", "abc", "abc"}, LossyCase{"Valid", "\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      LossyCase{"StrayContinuations", "\x82\xAC" "a", R + R + "a"},
                      LossyCase{"TruncatedThreeByte", "\xE2\x82", R},
                      LossyCase{"TruncatedThenAscii", "\xE2\x82x", R + "x"},
                      LossyCase{"Surrogate", "\xED\xA0\x80", R + R + R},
                      LossyCase{"Overlong", "\xC0\xAF", R + R},
                      LossyCase{"OverlongThree", "\xE0\x80\xAF", R + R + R},
                      LossyCase{"TooLarge", "\xF4\x90\x80\x80", R + R + R + R},
                      LossyCase{"FourBytePrefix", "\xF0\x9F\x98", R},
                      LossyCase{"Lead", "\xF5", R}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, ValidityAgreesWithLossyDecoder) {
  // A fixed seed makes each run try the same 2000 strings, so a failure can be repeated. Lengths
  // run from 0 to 11, which includes the empty string.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes(random() % 12, '\0');
    // About a quarter of the bytes are ASCII and the rest have the high bit set, which gives many
    // broken and truncated sequences.
    for (auto& b : bytes) b = static_cast<char>(random() % 4 == 0 ? random() % 128 : 0x80 + random() % 128);
    const std::string lossy = utf8::to_text_lossy(bytes);
    EXPECT_TRUE(utf8::is_valid(lossy));
    // Ties the two functions together: text is valid exactly when the lossy decoder leaves it
    // unchanged.
    EXPECT_EQ(utf8::is_valid(bytes), lossy == bytes);
  }
}

}  // namespace
}  // namespace qm::logging
