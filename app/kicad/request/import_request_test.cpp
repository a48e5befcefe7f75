#include "app/kicad/request/import_request.h"

#include <gtest/gtest.h>

#include "app/common/utf8.h"

namespace qm {
namespace {

struct NameCase {
  const char* label;
  std::string name;
  bool accepted;
};

class LibItemName : public testing::TestWithParam<NameCase> {};

TEST_P(LibItemName, FollowsTheNameRule) {
  auto checked = check_lib_item_name("footprint", GetParam().name);
  EXPECT_EQ(bool(checked), GetParam().accepted);
  if (!checked) {
    EXPECT_EQ(checked.error(), "Invalid footprint name: " + GetParam().name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LibItemName,
    testing::Values(NameCase{"Con", "CON", false}, NameCase{"ConWithExtension", "con.x", false},
                    NameCase{"Com1MixedCase", "Com1", false}, NameCase{"Lpt9", "LPT9", false},
                    NameCase{"DotDot", "a..b", false}, NameCase{"LeadingDash", "-x", false},
                    NameCase{"Empty", "", false}, NameCase{"Slash", "a/b", false},
                    NameCase{"Backslash", "a\\b", false}, NameCase{"Nul", std::string("R1\0x", 4), false},
                    NameCase{"LineFeed", "R1\nx", false},
                    NameCase{"Delete", "R1\x7f", false}, NameCase{"DeleteInside", "R\x7f" "1", false}, NameCase{"Com0", "COM0", true},
                    NameCase{"Com10", "COM10", true}, NameCase{"Console", "CONSOLE", true},
                    NameCase{"DeviceAsExtension", "A.CON", true}, NameCase{"EmptyStem", ".hidden", true},
                    NameCase{"Ordinary", "R_0603_1608Metric", true}, NameCase{"NonAscii", "Ω-10k", true}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// A stray byte would go into KiCad's UTF-8 files as it is; the message shows
// it replaced, so that it is itself text.
TEST(LibItemName, BytesThatAreNotUtf8AreRefused) {
  for (const std::string name : {"a\xff" "b", "R\xc3", "\xed\xa0\x80x"}) {
    auto checked = check_lib_item_name("library", name);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error(), "Invalid library name: " + utf8::to_text_lossy(name) + " (not valid UTF-8)");
  }
  EXPECT_EQ(check_lib_item_name("library", "a\xff" "b").error(), "Invalid library name: a\xEF\xBF\xBD" "b (not valid UTF-8)");
}

// A scope naming none ("Global") is refused where the arguments are read,
// before this check (dispatcher_test.cpp, ArgErrors/ScopeInCapitals).
TEST(CheckImportRequest, ScopeThenNamesThenContents) {
  ImportRequest r{.lcsc_id = "C1",
                  .scope = ImportScope::project,
                  .project_dir = "/p",
                  .symbol_text = " ",
                  .symbol_name = "CON",
                  .footprint_text = " ",
                  .footprint_name = "-x",
                  .has_model = false};
  EXPECT_EQ(check_import_request(r).error(), "Invalid symbol name: CON");
  r.symbol_name = "R1";
  EXPECT_EQ(check_import_request(r).error(), "Invalid footprint name: -x");
  r.footprint_name = "R_0603";
  r.symbol_text = " \n\t\r\n";
  EXPECT_EQ(check_import_request(r).error(), "No symbol content to import");
  r.symbol_text = "(kicad_symbol_lib)";
  r.footprint_text = "\n";
  EXPECT_EQ(check_import_request(r).error(), "No footprint content to import");
  r.footprint_text = "(footprint \"R_0603\")";
  EXPECT_TRUE(check_import_request(r));
  EXPECT_EQ(*check_import_request(r), ImportScope::project);
  r.scope = ImportScope::global;
  EXPECT_EQ(*check_import_request(r), ImportScope::global);
}

TEST(ImportScopeText, EachScopeReadsBackAndOtherTextsNameNone) {
  for (ImportScope scope : {ImportScope::project, ImportScope::global}) {
    EXPECT_EQ(parse_import_scope(to_string(scope)), scope) << to_string(scope);
  }
  for (const char* other : {"Global", "", "project ", "local"}) EXPECT_EQ(parse_import_scope(other), std::nullopt) << other;
}

TEST(NumericLcsc, StripsBlanksAndLeadingCs) {
  EXPECT_EQ(numeric_lcsc("C2040"), 2040);
  EXPECT_EQ(numeric_lcsc(" c2040 "), 2040);
  EXPECT_EQ(numeric_lcsc("CC12"), 12);
  EXPECT_EQ(numeric_lcsc("C-5"), -5);
  EXPECT_EQ(numeric_lcsc("+7"), 7);
  for (const char* bad : {"C", "C+", "C12x", "", "C+-1", "C99999999999999999999", "C 12"}) {
    EXPECT_EQ(numeric_lcsc(bad), std::nullopt) << bad;
  }
}

TEST(SuccessMessage, BuildsTheUsersText) {
  EXPECT_EQ(success_message("C1", R"({"symbol":"R1","footprint":"R_0603","restart_hint":"Reopen the project",)"
                                  R"("warnings":["a",3,"b"],"other":1})"),
            "Imported C1 \xE2\x80\x94 symbol: R1, footprint: R_0603\nReopen the project\nWarning: a\nWarning: b");
  EXPECT_EQ(success_message("C7", "done"), "Imported C7 \xE2\x80\x94 symbol: , footprint: ");
  EXPECT_EQ(success_message("C7", "[1,2]"), "Imported C7 \xE2\x80\x94 symbol: , footprint: ");
  EXPECT_EQ(success_message("C7", R"({"symbol":5,"restart_hint":""})"),
            "Imported C7 \xE2\x80\x94 symbol: , footprint: \n");
}

}  // namespace
}  // namespace qm
