/*
 * Tests the checks an import request passes before anything is written, and the text the user gets
 * after it. Names go through check_lib_item_name twice: first from a JSON case table read under
 * QM_SOURCE_ROOT, then as hand-made byte strings that are not UTF-8. One request is then repaired
 * field by field, so that each failure uncovers the check behind it. The scope words, the part
 * number reader and the success message are tested by direct calls.
 */
#include "app/kicad/request/import_request.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/common/utf8.h"

namespace qm {
namespace {

// The name rule's case table, which the page's copy of the rule is held to
// as well: each name's verdict, and the names the page makes of it, which
// must pass here.
TEST(LibItemName, FollowsTheSharedCaseTable) {
  std::ifstream in(QM_SOURCE_ROOT "/app/kicad/request/lib_item_name_cases.json");
  ASSERT_TRUE(in) << "the case table";
  const Json table = Json::parse(in);
  // A floor on the count keeps a table cut short from passing with few or no cases.
  ASSERT_GE(table["cases"].size(), 30u);
  for (const Json& c : table["cases"]) {
    const std::string name = c["name"].get<std::string>();
    SCOPED_TRACE(testing::PrintToString(name));
    auto checked = check_lib_item_name("footprint", name);
    EXPECT_EQ(bool(checked), c["accepted"].get<bool>());
    // The expected text has no UTF-8 suffix, so refusals in the table come from the other rules;
    // bad bytes have the next test.
    if (!checked) {
      EXPECT_EQ(checked.error(), "Invalid footprint name: " + name);
    }
    // Runs for refused names as well: the names made from them must pass whatever the verdict was
    // on the original.
    for (const char* kind : {"footprint", "symbol"}) {
      const std::string made = c[kind].get<std::string>();
      EXPECT_TRUE(check_lib_item_name(kind, made)) << kind << " " << made;
    }
  }
}

// A stray byte would go into KiCad's UTF-8 files as it is; the message shows
// it replaced, so that it is itself text.
TEST(LibItemName, BytesThatAreNotUtf8AreRefused) {
  // FF occurs nowhere in UTF-8, C3 opens a two-byte sequence that ends too early, and ED A0 80
  // would encode the surrogate U+D800. The first literal is split because the hex escape would
  // otherwise take the b as one more digit.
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
  // All four texts are bad at once, so the error shows which check runs first.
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
  // "C 12" fails because trimming runs before the C is removed, which leaves a blank ahead of the
  // digits; the number of twenty nines exceeds a signed 64-bit value.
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
  // A symbol that is not a string counts as empty, while an empty hint is still a hint and adds
  // its line break.
  EXPECT_EQ(success_message("C7", R"({"symbol":5,"restart_hint":""})"),
            "Imported C7 \xE2\x80\x94 symbol: , footprint: \n");
}

}  // namespace
}  // namespace qm
