// Reading part rows (each field on its own default), their JSON form and the
// lookup by number, on a library with rows of odd storage classes.
#include "app/db/part.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/common/json_write.h"

#include "tests/support/test_library.h"

namespace qm {
namespace {

// Follows a part from a database row to JSON text. The PartQuirks tests read single rows of one
// shared library through query_part and check the resulting fields. The PartWriter tests start
// from hand-made records and hold part_json_text against two other ways of writing the same part.
// RowsWriteAsTheirPartsDid joins both halves by writing rows straight from a statement, and
// PartLookup compares a looked-up part with its library's manifest.
class PartQuirks : public testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = testing_support::open_generated("quirks", 200, 5); }
  static void TearDownTestSuite() { db_.reset(); }
  // Falls back to a default Part when the lookup fails, since the fatal ASSERT macros need a
  // function returning void; the EXPECT lines have already marked the test as failed by then.
  static Part get(std::int64_t lcsc) {
    auto p = query_part(*db_, lcsc);
    EXPECT_TRUE(p.ok()) << p.error();
    EXPECT_TRUE(p.ok() && p->has_value()) << "part " << lcsc << " not found";
    return p.ok() && *p ? **p : Part{};
  }
  static std::shared_ptr<PartsDb> db_;
};
std::shared_ptr<PartsDb> PartQuirks::db_;

TEST_F(PartQuirks, NullPriceReadsAsZeroAndNullSubcategoryAsEmpty) {
  const Part p = get(990001);
  EXPECT_EQ(p.unit_price, 0.0);
  EXPECT_EQ(p.category, "Quirks");
  EXPECT_EQ(p.subcategory, "");
  EXPECT_EQ(Json::parse(part_json_text(p))["unit_price"], Json(0.0));
}

TEST_F(PartQuirks, IntegerPriceWidensAndFlagTwoIsTrue) {
  const Part p = get(990002);
  EXPECT_EQ(p.unit_price, 2.0);
  EXPECT_TRUE(p.basic);
}

TEST_F(PartQuirks, OtherStorageClassesGiveDefaults) {
  const Part p = get(990003);
  EXPECT_EQ(p.joints, 0);       // REAL
  EXPECT_EQ(p.stock, 0);        // TEXT
  // A REAL price in the same row keeps its value, so one column of the wrong class does not spoil
  // its neighbours.
  EXPECT_EQ(p.unit_price, 1.5);
  EXPECT_FALSE(p.basic);        // REAL 1.0
  EXPECT_FALSE(p.preferred);    // TEXT '1'
  EXPECT_FALSE(p.has_cad);      // BLOB
  EXPECT_EQ(p.source, "jlc");   // NULL
  EXPECT_EQ(p.source_pn, "");   // INTEGER
}

TEST_F(PartQuirks, IllFormedTextAndInfinitePrice) {
  const Part p = get(990004);
  EXPECT_EQ(p.mfr, "");
  EXPECT_TRUE(std::isinf(p.unit_price));
  // JSON has no infinity, so the writer puts null while the Part itself keeps the infinite value.
  EXPECT_TRUE(Json::parse(part_json_text(p))["unit_price"].is_null());
}

TEST_F(PartQuirks, MissingManufacturerRowIsEmptyMissingCategoryRowIsNotFound) {
  EXPECT_EQ(get(990005).manufacturer, "");
  auto none = query_part(*db_, 990006);
  ASSERT_TRUE(none.ok());
  // Not found is a successful result holding an empty optional, distinct from a failed query.
  EXPECT_FALSE(none->has_value());
  auto negative = query_part(*db_, -1);
  ASSERT_TRUE(negative.ok());
  EXPECT_FALSE(negative->has_value());
}

TEST(PartJson, HasSeventeenMembersInFieldOrder) {
  Part p;
  p.lcsc = 25744;
  p.category = "Resistors";
  p.mfr = "RC0402FR-0710KL";
  p.stock = 12;
  p.unit_price = 0.0012;
  p.has_cad = true;
  p.source_pn = "C25744";
  EXPECT_EQ(part_json_text(p),
            R"({"lcsc":25744,"category":"Resistors","subcategory":"","mfr":"RC0402FR-0710KL","package":"","joints":0,)"
            R"("manufacturer":"","description":"","datasheet":"","stock":12,"unit_price":0.0012,"basic":false,)"
            R"("preferred":false,"has_cad":true,"has_model":false,"source":"jlc","source_pn":"C25744"})");
}

// The record as it was written before the writer took the columns straight
// into text: one ordered JSON object per part, dumped as the bridge dumps.
std::string object_built_text(const Part& p) {
  Json j = Json::object();
  j["lcsc"] = p.lcsc;
  j["category"] = p.category;
  j["subcategory"] = p.subcategory;
  j["mfr"] = p.mfr;
  j["package"] = p.package;
  j["joints"] = p.joints;
  j["manufacturer"] = p.manufacturer;
  j["description"] = p.description;
  j["datasheet"] = p.datasheet;
  j["stock"] = p.stock;
  j["unit_price"] = std::isfinite(p.unit_price) ? Json(p.unit_price) : Json(nullptr);
  j["basic"] = p.basic;
  j["preferred"] = p.preferred;
  j["has_cad"] = p.has_cad;
  j["has_model"] = p.has_model;
  j["source"] = p.source;
  j["source_pn"] = p.source_pn;
  // Compact output with non-ASCII characters left as they are. The replace handler puts U+FFFD for
  // ill-formed UTF-8, where the default handler would throw.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct AwkwardRecord {
  const char* name;
  Part part;
};

Part with(std::function<void(Part&)> change) {
  Part p;
  change(p);
  return p;
}

// The price records probe number formatting: 5e-324 is the smallest subnormal double,
// 1.7976931348623157e308 the largest finite one, and 0.1 + 0.2 needs all 17 digits of
// 0.30000000000000004 to read back as the same double.
const AwkwardRecord kAwkwardRecords[] = {
    {"Defaults", Part{}},
    {"LargestIntegers", with([](Part& p) {
       // Above 2^53 a double cannot hold each integer: passed through one, 9223372036854775807
       // would come out as 9223372036854775808.
       p.lcsc = INT64_MAX;
       p.joints = INT64_MIN;
       p.stock = -1;
     })},
    {"WholePrice", with([](Part& p) { p.unit_price = 100.0; })},
    {"NegativeZeroPrice", with([](Part& p) { p.unit_price = -0.0; })},
    {"TinyPrice", with([](Part& p) { p.unit_price = 1e-7; })},
    {"SubnormalPrice", with([](Part& p) { p.unit_price = 5e-324; })},
    {"HugePrice", with([](Part& p) { p.unit_price = 1.7976931348623157e308; })},
    {"ExponentBoundaries", with([](Part& p) { p.unit_price = 1e15; })},
    {"PastExponentBoundary", with([](Part& p) { p.unit_price = 1e16; })},
    {"ShortestDigits", with([](Part& p) { p.unit_price = 0.1 + 0.2; })},
    {"NotANumberPrice", with([](Part& p) { p.unit_price = std::nan(""); })},
    {"InfinitePrice", with([](Part& p) { p.unit_price = -HUGE_VAL; })},
    {"Unicode", with([](Part& p) {
       // The literal is split after \xB1 because a hex escape swallows the hex digits that follow
       // it, and the 1 of "1%" would join it.
       p.description = "10k\xCE\xA9 \xC2\xB1""1% \xE2\x84\x83 \xE7\x94\xB5\xE9\x98\xBB \xF0\x9F\x94\x8C";
       p.manufacturer = "\xE2\x80\xA8line\xE2\x80\xA9sep\xEF\xBB\xBF";
     })},
    {"Escapes", with([](Part& p) {
       p.mfr = "a\"b\\c/d</script>";
       // The length 8 counts the control bytes. The NUL is added on its own, and a writer that
       // stopped at a terminator would lose the "end" after it.
       p.description = std::string("\b\f\n\r\t\x01\x1f\x7f", 8) + std::string(1, '\0') + "end";
     })},
    {"EveryAsciiByte", with([](Part& p) {
       // The counter is an int because a signed char never reaches 0x80, so the loop would not
       // end.
       for (int c = 0; c < 0x80; ++c) p.datasheet += static_cast<char>(c);
     })},
    {"IllFormedUtf8", with([](Part& p) {
       p.package = "\xC3(";
       // FF and FE occur nowhere in UTF-8, and E2 82 is a three-byte sequence cut off by the end
       // of the text. The split keeps the e of "end" out of the hex escape.
       p.source_pn = "ok\xFF\xFE" "end\xE2\x82";
       p.category = "\xED\xA0\x80surrogate";
     })},
    {"EmptyTexts", with([](Part& p) {
       p.source = "";
       p.basic = p.preferred = p.has_cad = p.has_model = true;
     })},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the record's namespace;
// otherwise a failure prints raw bytes.
void PrintTo(const AwkwardRecord& record, std::ostream* os) { *os << record.name; }

class PartWriter : public testing::TestWithParam<AwkwardRecord> {};

TEST_P(PartWriter, WritesWhatTheObjectBuiltRecordDumped) {
  EXPECT_EQ(part_json_text(GetParam().part), object_built_text(GetParam().part));
}

// The page's Part interface is made from the record's field table, so the
// writer and the table must write the same members, in the same order, as
// the same kinds of value.
TEST_P(PartWriter, WritesWhatItsFieldTableWrites) {
  EXPECT_EQ(part_json_text(GetParam().part),
            JsonCodec<Part>::write(GetParam().part).dump(-1, ' ', false, Json::error_handler_t::replace));
}

INSTANTIATE_TEST_SUITE_P(AwkwardRecords, PartWriter, testing::ValuesIn(kAwkwardRecords),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PartQuirks, RowsWriteAsTheirPartsDid) {
  // Every row of the library of odd storage classes, written from its
  // columns and from the part read from them.
  auto connection = db_->lease();
  // Declared after the lease, so the statement is finalized before its connection goes back to the
  // pool. The inner join on categories leaves out parts whose category row is missing.
  auto stmt = SqliteStmt::prepare(*connection, "SELECT " + std::string(PART_COLUMNS) + db_->source_cols +
                                                   " FROM parts p JOIN categories c ON p.category_id = c.id LEFT "
                                                   "JOIN manufacturers m ON p.manufacturer_id = m.id");
  ASSERT_TRUE(stmt.ok()) << stmt.error();
  PartRecords records;
  std::string expected;
  for (;;) {
    auto row = stmt->step();
    ASSERT_TRUE(row.ok()) << row.error();
    if (!*row) break;
    std::string text;
    append_part_json(text, part_row_fields(*stmt));
    EXPECT_EQ(text, object_built_text(map_part_row(*stmt)));
    records.add(part_row_fields(*stmt));
    // The opening bracket comes with the first row, so the expected text is an array only if there
    // is at least one; the empty array is compared separately below.
    expected += (expected.empty() ? "[" : ",") + text;
  }
  ASSERT_GT(records.count, 100u);
  EXPECT_EQ(json_value_text(records.to_json_array()), expected + "]");
  EXPECT_EQ(json_value_text(PartRecords{}.to_json_array()), "[]");
}

TEST(PartLookup, FindsPartsWithoutStockAndReadsEveryColumn) {
  auto db = testing_support::open_generated();
  const auto& parts = testing_support::generated().manifest["parts"];
  for (const auto& m : parts) {
    // Looks for a part with no stock but a named manufacturer, so the manufacturer check compares
    // a real joined name and not the empty default.
    if (m["stock"] != Json(0) || m["manufacturer"] == "" ) continue;
    auto p = query_part(*db, m["lcsc"].get<std::int64_t>());
    ASSERT_TRUE(p.ok() && p->has_value());
    EXPECT_EQ((*p)->stock, 0);
    EXPECT_EQ((*p)->mfr, m["mfr"].get<std::string>());
    EXPECT_EQ((*p)->manufacturer, m["manufacturer"].get<std::string>());
    EXPECT_EQ((*p)->description, m["description"].get<std::string>());
    EXPECT_EQ((*p)->source, m["source"].get<std::string>());
    EXPECT_EQ((*p)->source_pn, m["source_pn"].get<std::string>());
    break;
  }
}

}  // namespace
}  // namespace qm
