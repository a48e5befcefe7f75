// Reading part rows (each field on its own default), their JSON form and the
// lookup by number, on a library with rows of odd storage classes.
#include "app/db/part.h"

#include <gtest/gtest.h>

#include "tests/support/test_library.h"

namespace qm {
namespace {

class PartQuirks : public testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = testing_support::open_generated("quirks", 200, 5); }
  static void TearDownTestSuite() { db_.reset(); }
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
  EXPECT_EQ(serialize_part(p)["unit_price"], Json(0.0));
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
  EXPECT_TRUE(serialize_part(p)["unit_price"].is_null());
}

TEST_F(PartQuirks, MissingManufacturerRowIsEmptyMissingCategoryRowIsNotFound) {
  EXPECT_EQ(get(990005).manufacturer, "");
  auto none = query_part(*db_, 990006);
  ASSERT_TRUE(none.ok());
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
  EXPECT_EQ(serialize_part(p).dump(),
            R"({"lcsc":25744,"category":"Resistors","subcategory":"","mfr":"RC0402FR-0710KL","package":"","joints":0,)"
            R"("manufacturer":"","description":"","datasheet":"","stock":12,"unit_price":0.0012,"basic":false,)"
            R"("preferred":false,"has_cad":true,"has_model":false,"source":"jlc","source_pn":"C25744"})");
}

TEST(PartLookup, FindsPartsWithoutStockAndReadsEveryColumn) {
  auto db = testing_support::open_generated();
  const auto& parts = testing_support::generated().manifest["parts"];
  for (const auto& m : parts) {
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
