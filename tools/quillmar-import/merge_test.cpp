// The text merges of the import program on small fixtures.
#include <gtest/gtest.h>

#include "tools/quillmar-import/footprint_file.h"
#include "tools/quillmar-import/lib_table.h"
#include "tools/quillmar-import/sexpr_scan.h"
#include "tools/quillmar-import/symbol_library.h"

namespace qm::import_tool {
namespace {

// Blocks go in unchanged between a fixed header and a closing parenthesis on its own line, so
// expected results can be built by joining blocks in order.
std::string library(const std::string& blocks) {
  return "(kicad_symbol_lib\n\t(version 20211123)\n\t(generator \"quillmar-parts\")\n" + blocks + ")\n";
}
// Each block holds a nested unit symbol, so R1 also brings R1_1_1. The value is what tells an old
// block from its replacement.
std::string block(const std::string& name, const std::string& value) {
  return "\t(symbol \"" + name + "\"\n\t\t(property \"Value\" \"" + value + "\"\n\t\t\t(at 0 0 0)\n\t\t)\n" +
         "\t\t(symbol \"" + name + "_1_1\"\n\t\t)\n\t)\n";
}

TEST(SexprScan, SpansQuotesAndEscapes) {
  // The raw string needs the x delimiter because the text itself contains a parenthesis followed
  // by a quote, which would end a plain raw string.
  std::string text = R"x((lib (name "a \"b\" (c)")(uri ${X}/y)))x";
  auto root = parse_sexpr(text, "t");
  ASSERT_TRUE(root) << root.error();
  const Node* name = root->find("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text_at(1), "a \"b\" (c)");
  EXPECT_EQ(root->find("uri")->text_at(1), "${X}/y");
  // begin and end are byte offsets into the source, with end just past the closing parenthesis.
  // The span keeps the backslashes as written, while text_at returns the unescaped value.
  EXPECT_EQ(text.substr(name->begin, name->end - name->begin), R"x((name "a \"b\" (c)"))x");
  // In turn: a list left open, a parenthesis too many, a string without its end, an atom where a
  // list is needed, and empty text.
  for (const char* bad : {"(a", "(a))", "(a \"b)", "x", ""}) EXPECT_FALSE(parse_sexpr(bad, "t")) << bad;
}

// The expected text is raw, so its last escape is a backslash and the letter n: a real newline in
// the value must not reach the file as a line break.
TEST(SexprScan, QuoteEscapes) { EXPECT_EQ(quote("a\"b\\c\nd"), R"x("a\"b\\c\nd")x"); }

TEST(MergeSymbol, NewLibraryIsTheIncomingText) {
  auto in = library(block("R1", "10k"));
  auto merged = merge_symbol(std::nullopt, in, "R1");
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->text, in);
  EXPECT_FALSE(merged->replaced);
}

TEST(MergeSymbol, InsertKeepsEveryOtherByte) {
  auto existing = library(block("C1", "100n"));
  auto merged = merge_symbol(existing, library(block("R1", "10k")), "R1");
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_FALSE(merged->replaced);
  // The new block lands after the last one, directly before the library's closing parenthesis.
  EXPECT_EQ(merged->text, library(block("C1", "100n") + block("R1", "10k")));
}

TEST(MergeSymbol, ReplacesTheBlockOfTheSameNameOnly) {
  // R10 is there because it begins with R1: a match by prefix would touch it. R1 stands in the
  // middle, so the check also shows that a replacement keeps its place.
  auto existing = library(block("C1", "100n") + block("R1", "1k") + block("R10", "1M"));
  auto merged = merge_symbol(existing, library(block("R1", "10k")), "R1");
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_TRUE(merged->replaced);
  EXPECT_EQ(merged->text, library(block("C1", "100n") + block("R1", "10k") + block("R10", "1M")));
  // Nested unit blocks named like the symbol are not top-level symbols.
  auto again = merge_symbol(merged->text, library(block("R1_1_1", "x")), "R1_1_1");
  // The merged text already contains a symbol named R1_1_1, but one level down inside R1, so this
  // counts as an insertion.
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->replaced);
}

TEST(MergeSymbol, RefusesBrokenInput) {
  // The incoming file is sound but holds R1, not the requested R2, so the name must match even
  // when there is no library to merge into.
  EXPECT_EQ(merge_symbol(std::nullopt, library(block("R1", "10k")), "R2").error(),
            "symbol file holds no symbol named \"R2\"");
  EXPECT_FALSE(merge_symbol(std::nullopt, "(footprint \"x\")", "x"));
  auto broken = merge_symbol(std::string("(kicad_symbol_lib (symbol \"A\""), library(block("R1", "1")), "R1");
  ASSERT_FALSE(broken);
  // Both inputs are symbol libraries, so the message has to say which one could not be read.
  EXPECT_NE(broken.error().message.find("existing symbol library"), std::string::npos);
}

TEST(PrepareFootprint, RenamesAndAddsTheModel) {
  std::string in = "(footprint \"SOT-23 raw\"\n\t(version 20241229)\n\t(layer \"F.Cu\")\n)\n";
  auto plain = prepare_footprint(in, "SOT-23", std::nullopt);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, "(footprint \"SOT-23\"\n\t(version 20241229)\n\t(layer \"F.Cu\")\n)\n");
  // The model path is written as given, with the KiCad variable left unexpanded, and the block
  // goes in as the footprint's last child.
  auto with_model = prepare_footprint(in, "SOT-23", "${KIPRJMOD}/libs/q.3dshapes/SOT-23.step");
  ASSERT_TRUE(with_model);
  EXPECT_EQ(*with_model,
            "(footprint \"SOT-23\"\n\t(version 20241229)\n\t(layer \"F.Cu\")\n"
            "\t(model \"${KIPRJMOD}/libs/q.3dshapes/SOT-23.step\"\n\t\t(offset\n\t\t\t(xyz 0 0 0)\n\t\t)\n"
            "\t\t(scale\n\t\t\t(xyz 1 1 1)\n\t\t)\n\t\t(rotate\n\t\t\t(xyz 0 0 0)\n\t\t)\n\t)\n)\n");
  EXPECT_FALSE(prepare_footprint("(kicad_symbol_lib)", "x", std::nullopt));
}

TEST(LibTable, CreatesAddsAndLeavesExistingEntries) {
  TableEntry ours{"quillmar-parts", "${KIPRJMOD}/libs/quillmar-parts.pretty", "Quillmar Parts"};
  auto created = add_table_entry(std::nullopt, "fp_lib_table", ours);
  ASSERT_TRUE(created);
  EXPECT_EQ(*created->text,
            "(fp_lib_table\n  (version 7)\n  (lib (name \"quillmar-parts\")(type \"KiCad\")"
            "(uri \"${KIPRJMOD}/libs/quillmar-parts.pretty\")(options \"\")(descr \"Quillmar Parts\"))\n)\n");

  // This entry uses bare atoms where ours uses quoted strings; both forms must be read, and the
  // existing one must keep its spelling.
  std::string table = "(fp_lib_table\n  (lib (name Audio)(type KiCad)(uri ${D}/Audio.pretty)(options \"\")(descr \"x\"))\n)\n";
  auto added = add_table_entry(table, "fp_lib_table", ours);
  ASSERT_TRUE(added);
  std::string line = "  (lib (name \"quillmar-parts\")(type \"KiCad\")(uri \"${KIPRJMOD}/libs/quillmar-parts.pretty\")"
                     "(options \"\")(descr \"Quillmar Parts\"))\n";
  // The last two bytes of the table are its closing parenthesis and newline. Cutting them off
  // gives the point where the entry goes in.
  EXPECT_EQ(*added->text, table.substr(0, table.size() - 2) + line + ")\n");

  auto again = add_table_entry(*added->text, "fp_lib_table", ours);
  ASSERT_TRUE(again);
  // Same name and same uri: there is nothing to write and nothing to report, so a repeated import
  // leaves the table alone.
  EXPECT_FALSE(again->text);
  EXPECT_FALSE(again->warning);

  // Same name but another uri: the user's entry wins, and the only result is a warning.
  ours.uri = "/elsewhere";
  auto differs = add_table_entry(*added->text, "fp_lib_table", ours);
  ASSERT_TRUE(differs);
  EXPECT_FALSE(differs->text);
  EXPECT_TRUE(differs->warning);

  EXPECT_FALSE(add_table_entry(std::string("(sym_lib_table)"), "fp_lib_table", ours));
  // Here the closing parenthesis shares its line with other text, so the entry is put directly
  // before it with a newline of its own in front. The check is only that the result still parses.
  auto compact = add_table_entry(std::string("(fp_lib_table (version 7))"), "fp_lib_table", ours);
  ASSERT_TRUE(compact);
  EXPECT_TRUE(parse_sexpr(*compact->text, "t"));
}

// How a table's entries are read: a member is the first list of its name in
// a (lib …) list, its value that list's second element; the first entry
// named as ours decides.
TEST(LibTable, ReadsEntriesAsKicadWritesThem) {
  const TableEntry ours{"quillmar-parts", "/x", "Quillmar Parts"};
  struct Case {
    const char* name;
    std::string entries;
    std::string outcome;  // "same", "added" or the warning's uri
  };
  // The uri sought is /x, and an outcome that is neither "same" nor "added" is the uri the warning
  // must show. It is empty when the entry has no uri, and also for (uri (x) /x): the list (x)
  // takes position 1, so /x at position 2 is not the value.
  const Case cases[] = {
      {"AtomName", "(lib (name quillmar-parts)(uri /x))", "same"},
      {"QuotedAndEscaped", "(lib (name \"quillmar-parts\")(uri \"\\/x\"))", "same"},
      {"OtherUri", "(lib (name quillmar-parts)(uri \"/y\"))", "/y"},
      {"FirstNameListCounts", "(lib (name other)(name quillmar-parts)(uri /x))", "added"},
      {"FirstUriListCounts", "(lib (name quillmar-parts)(uri /y)(uri /x))", "/y"},
      {"NoUri", "(lib (name quillmar-parts))", ""},
      {"NameValueIsAList", "(lib (name (quillmar-parts))(uri /x))", "added"},
      {"UriValueIsAList", "(lib (name quillmar-parts)(uri (x) /x))", ""},
      {"NotALibList", "(other (name quillmar-parts)(uri /x))", "added"},
      {"QuotedHeadIsNoLib", "(\"lib\" (name quillmar-parts)(uri /x))", "added"},
      {"DeeperNamesDoNotCount", "(lib (descr (name quillmar-parts)) (name x))", "added"},
      {"FirstOfTwoEntriesDecides", "(lib (name quillmar-parts)(uri /y))\n(lib (name quillmar-parts)(uri /x))", "/y"},
      {"AnEntryAfterOthers", "(lib (name a)(uri /x))(lib (name b))(lib (name quillmar-parts)(uri /x))", "same"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = "(fp_lib_table\n  (version 7)\n  " + c.entries + "\n)\n";
    auto update = add_table_entry(table, "fp_lib_table", ours);
    ASSERT_TRUE(update) << update.error();
    if (c.outcome == "same" || c.outcome == "added") {
      EXPECT_FALSE(update->warning);
      EXPECT_EQ(update->text.has_value(), c.outcome == "added");
      if (update->text) {
        // Everything before the closing parenthesis must be unchanged; the added entry comes after
        // it.
        EXPECT_EQ(update->text->substr(0, table.size() - 2), table.substr(0, table.size() - 2));
      }
    } else {
      EXPECT_FALSE(update->text);
      EXPECT_EQ(update->warning, "The fp_lib_table already has a library named \"quillmar-parts\" at " + c.outcome +
                                     "; it was left as it is");
    }
  }
  // The head is a list, then a string instead of an atom, then the table is left open, then text
  // follows it. Each must give an error instead of an edited table.
  for (const std::string bad : {"((fp_lib_table))", "(\"fp_lib_table\")", "(fp_lib_table (lib)", "(fp_lib_table) x"}) {
    EXPECT_FALSE(add_table_entry(bad, "fp_lib_table", ours)) << bad;
  }
  // The text is 22 bytes long and its open quote is at byte 19, so the reported position is where
  // the input ran out, not where the string began.
  EXPECT_EQ(add_table_entry(std::string("(fp_lib_table (lib \"x)"), "fp_lib_table", ours).error(),
            "fp_lib_table: unterminated string at byte 22");
}

}  // namespace
}  // namespace qm::import_tool
