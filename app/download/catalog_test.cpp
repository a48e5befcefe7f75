// The catalog's decoding, version texts, display names and the answer the
// page gets for its library list.
#include "app/download/catalog.h"

#include <gtest/gtest.h>

#include "app/download/catalog_answer.h"
#include "tests/support/skipped_members.h"

namespace qm {
namespace {

// A valid entry with every required key; `extra` is spliced in before the
// closing brace (with its own leading comma).
std::string entry(const std::string& extra = "", const std::string& key = "qm-catalog") {
  // The key is pasted in unescaped, so it must need no JSON escaping.
  return R"({"key":")" + key +
         R"(","filename":"x.sqlite3","size_bytes":100,"size_mb":0.1,"updated_at":"2026-01-01","download_url":"/x","parts_with_cad":1)" +
         extra + "}";
}

// Wraps raw entry text in the databases array. Several entries need their own commas; extra
// follows the array, again with its leading comma.
std::string catalog(const std::string& entries, const std::string& extra = "") {
  return R"({"databases":[)" + entries + "]" + extra + "}";
}

struct DecodeCase {
  const char* name;
  std::string body;
  bool ok;
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, AcceptsOrRejects) {
  auto result = decode_metadata(GetParam().body);
  EXPECT_EQ(result.ok(), GetParam().ok) << GetParam().body;
  if (!result.ok()) {
    EXPECT_EQ(result.error(), "error decoding response body");
  }
}

// Accepted and refused rows often differ in one detail. An unlisted key may repeat, a listed one
// may not, even an optional one. size_bytes takes 18446744073709551615, which is 2^64-1; one more
// no longer fits 64 bits, is parsed as floating point and so is no count. 1e3 and 2.0 are refused
// as counts although their values are whole, while size_mb takes the integer 3. Null suits an
// optional member but not description, which may only be left out.
INSTANTIATE_TEST_SUITE_P(
    Catalog, Decode,
    testing::Values(DecodeCase{"Minimal", catalog(entry()), true},
                    DecodeCase{"EmptyDatabases", catalog(""), true},
                    DecodeCase{"SurroundingWhitespace", " \t\r\n" + catalog(entry()) + "\n ", true},
                    DecodeCase{"UnknownKeys", catalog(entry(R"(,"extra":{"a":[1,{"b":null}]},"more":[[]])"), R"(,"x":{"y":1})"), true},
                    DecodeCase{"UnknownKeyRepeated", catalog(entry(R"(,"extra":1,"extra":2)")), true},
                    DecodeCase{"NullOptionals", catalog(entry(R"(,"db_id":null,"version":null,"parts_total":null)"), R"(,"min_client_version":null)"), true},
                    DecodeCase{"SizeMbInteger", catalog(R"({"key":"k","filename":"f","size_bytes":1,"size_mb":3,"updated_at":"u","download_url":"/d"})"), true},
                    DecodeCase{"SizeBytesMax", catalog(R"({"key":"k","filename":"f","size_bytes":18446744073709551615,"size_mb":3,"updated_at":"u","download_url":"/d"})"), true},
                    DecodeCase{"Empty", "", false},
                    DecodeCase{"NotJson", "<html>Not Found</html>", false},
                    DecodeCase{"Array", "[]", false},
                    DecodeCase{"NoDatabases", "{}", false},
                    DecodeCase{"DatabasesNull", R"({"databases":null})", false},
                    DecodeCase{"DatabasesObject", R"({"databases":{}})", false},
                    DecodeCase{"ByteOrderMark", "\xEF\xBB\xBF" + catalog(entry()), false},
                    DecodeCase{"TrailingValue", catalog(entry()) + " {}", false},
                    DecodeCase{"RepeatedTopKey", R"({"databases":[],"databases":[]})", false},
                    DecodeCase{"RepeatedEntryKey", catalog(entry(R"(,"key":"again")")), false},
                    DecodeCase{"RepeatedOptionalKey", catalog(entry(R"(,"version":"1","version":"2")")), false},
                    DecodeCase{"MissingKey", catalog(R"({"filename":"f","size_bytes":1,"size_mb":3,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"MissingFilename", catalog(R"({"key":"k","size_bytes":1,"size_mb":3,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"MissingSizeBytes", catalog(R"({"key":"k","filename":"f","size_mb":3,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"MissingSizeMb", catalog(R"({"key":"k","filename":"f","size_bytes":1,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"MissingUpdatedAt", catalog(R"({"key":"k","filename":"f","size_bytes":1,"size_mb":3,"download_url":"/d"})"), false},
                    DecodeCase{"MissingDownloadUrl", catalog(R"({"key":"k","filename":"f","size_bytes":1,"size_mb":3,"updated_at":"u"})"), false},
                    DecodeCase{"NullDescription", catalog(entry(R"(,"description":null)")), false},
                    DecodeCase{"NullKey", catalog(R"({"key":null,"filename":"f","size_bytes":1,"size_mb":3,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"SizeBytesFraction", catalog(R"({"key":"k","filename":"f","size_bytes":1.5,"size_mb":3,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"SizeBytesExponent", catalog(R"({"key":"k","filename":"f","size_bytes":1e3,"size_mb":3,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"SizeBytesNegative", catalog(R"({"key":"k","filename":"f","size_bytes":-1,"size_mb":3,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"SizeBytesTooLarge", catalog(R"({"key":"k","filename":"f","size_bytes":18446744073709551616,"size_mb":3,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"SizeBytesString", catalog(R"({"key":"k","filename":"f","size_bytes":"1","size_mb":3,"updated_at":"u","download_url":"/d"})"), false},
                    DecodeCase{"CountFraction", catalog(entry(R"(,"parts_total":2.0)")), false},
                    DecodeCase{"VersionNumber", catalog(entry(R"(,"version":3)")), false},
                    DecodeCase{"TopMinClientNumber", catalog(entry(), R"(,"min_client_version":1)"), false},
                    DecodeCase{"EntryNotObject", catalog("1"), false},
                    DecodeCase{"ListedFieldObject", catalog(entry(R"(,"db_id":{})")), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys the catalog or an entry does not list are skipped whole, whatever
// they hold; what the catalog reads, or that it is refused, stays the same.
// "@" marks where the skipped keys go.
struct SkipFixture {
  const char* name;
  std::string body;
  bool ok;
};

// GoogleTest finds this by its name and argument type and uses it to print a parameter; without it
// a failure would show the struct's raw bytes.
void PrintTo(const SkipFixture& fixture, std::ostream* out) { *out << fixture.name; }

// The required members of an entry except key, without braces or outer commas, so a fixture can
// place key and "@" around them. Must stay above kSkipFixtures, which copies this text at run
// time: such objects are initialised in the order they are defined.
const std::string kSkipEntry =
    R"("filename":"x.sqlite3","size_bytes":100,"size_mb":0.1,"updated_at":"2026-01-01","download_url":"/x")";

// The marker stands first, between and last in its object, with the commas around it written out
// by the row. Two rows put it between the two occurrences of a repeated key, so skipping must not
// make the decoder forget which listed keys it has seen.
const SkipFixture kSkipFixtures[] = {
    {"Catalog", R"({@,"databases":[{"key":"a",)" + kSkipEntry + R"(}],"min_client_version":"0.2"})", true},
    {"CatalogLast", R"({"databases":[],"min_client_version":null,@})", true},
    {"Entry", R"({"databases":[{@,"key":"a","parts_total":5,)" + kSkipEntry + "}]}", true},
    {"EntryBeforeAnother",
     R"({"databases":[{"key":"a",)" + kSkipEntry + R"(,@},{"key":"b","parts_with_cad":1,)" + kSkipEntry + "}]}", true},
    {"ListedKeyTwiceAcross", R"({"min_client_version":"1",@,"min_client_version":"2","databases":[]})", false},
    {"EntryKeyTwice", R"({"databases":[{"key":"a",@,"key":"b",)" + kSkipEntry + "}]}", false},
    {"EntryKeyTwiceThenMore",
     R"({"databases":[{"key":"a","key":"b",@,)" + kSkipEntry + R"(}],"min_client_version":"1","x":1,"y":2,"z":3})",
     false},
    {"EntryWrongType", R"({"databases":[{@,"key":"a",)" + kSkipEntry + R"(,"size_bytes":"100"}]})", false},
    {"EntryFraction", R"({"databases":[{"key":"a",@,)" + kSkipEntry + R"(,"parts_total":1.5}]})", false},
    {"MissingDatabases", R"({@,"min_client_version":"1"})", false},
    {"TrailingText", R"({@,"databases":[]} x)", false},
};

class DecodeSkipping : public testing::TestWithParam<std::tuple<SkipFixture, testing_support::SkippedMembers>> {};

TEST_P(DecodeSkipping, SkippedKeysChangeNothing) {
  const auto& [fixture, members] = GetParam();
  // The decoder itself is handed over, with nullopt as the expected error when the body must
  // decode and the one failure text when it must not.
  testing_support::expect_members_skipped(decode_metadata, fixture.body,
                               fixture.ok ? std::nullopt : std::optional<std::string>("error decoding response body"),
                               members.text);
}

// Combine pairs every fixture with every set of skipped members. The two names are joined with "_"
// because GoogleTest wants unique names of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DecodeSkipping,
    testing::Combine(testing::ValuesIn(kSkipFixtures),
                     testing::ValuesIn(testing_support::skipped_members(
                         {"databases", "min_client_version", "key", "size_bytes", "parts_total", "size_mb"}))),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

// The keys come in an order unlike the struct's, download_url first, since decoding goes by name.
// The two min_client_version values differ, as do the counts, so a value read into the wrong
// member shows in the comparisons below.
TEST(Catalog, DecodesEveryField) {
  auto result = decode_metadata(R"({"min_client_version":"0.2","databases":[{
    "download_url":"/files/a.sqlite3","key":"a","db_id":"id","version":"1.2","filename":"a.sqlite3",
    "description":"Parts","size_bytes":1048576,"size_mb":1.0,"updated_at":"2026-02-03T00:00:00Z",
    "schema_version":"0003","min_client_version":"0.3","parts_total":10,"devices":1,"components":2,
    "models":3,"parts_with_cad":4,"parts_basic":5,"parts_preferred":6,"parts_ok":7,"parts_not_found":8}]})");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->databases.size(), 1u);
  const RemoteLibrary& e = result->databases[0];
  EXPECT_EQ(result->min_client_version, "0.2");
  EXPECT_EQ(e.key, "a");
  EXPECT_EQ(e.db_id, "id");
  EXPECT_EQ(e.version, "1.2");
  EXPECT_EQ(e.filename, "a.sqlite3");
  EXPECT_EQ(e.description, "Parts");
  EXPECT_EQ(e.size_bytes, 1048576u);
  EXPECT_EQ(e.size_mb, 1.0);
  EXPECT_EQ(e.updated_at, "2026-02-03T00:00:00Z");
  EXPECT_EQ(e.schema_version, "0003");
  EXPECT_EQ(e.min_client_version, "0.3");
  EXPECT_EQ(e.download_url, "/files/a.sqlite3");
  EXPECT_EQ(e.parts_total, 10u);
  EXPECT_EQ(e.parts_with_cad, 4u);
  EXPECT_EQ(e.parts_not_found, 8u);
}

TEST(Catalog, AbsentDescriptionIsEmpty) {
  auto result = decode_metadata(catalog(entry()));
  ASSERT_TRUE(result.ok());
  // Two ways of being absent: description is a plain string and stays "", while a count is an
  // optional and stays empty, which keeps it apart from a real 0.
  EXPECT_EQ(result->databases[0].description, "");
  EXPECT_FALSE(result->databases[0].parts_total);
}

TEST(Versions, ParseVersion) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(parse_version("1.10.2"), (V{1, 10, 2}));
  // Cut at the dots first, giving "2", "0-beta" and "3"; reading the second piece stops at the
  // hyphen and gives 0.
  EXPECT_EQ(parse_version("2.0-beta.3"), (V{2, 0, 3}));
  EXPECT_EQ(parse_version("beta1.2"), (V{0, 2}));
  EXPECT_EQ(parse_version(""), (V{0}));
  EXPECT_EQ(parse_version("1."), (V{1, 0}));
  EXPECT_EQ(parse_version("abc"), (V{0}));
  EXPECT_EQ(parse_version("18446744073709551615.1"), (V{18446744073709551615u, 1}));
  // Before the last digit the value is 1844674407370955161. With 5 it still fits; with 6 the check
  // allows at most (2^64-1-6)/10 = 1844674407370955160, so the piece becomes 0 and the next one is
  // read as usual.
  EXPECT_EQ(parse_version("18446744073709551616.1"), (V{0, 1}));
}

TEST(Versions, Compare) {
  // False in both directions means equal: the missing third piece counts as 0.
  EXPECT_FALSE(version_lt("0.3", "0.3.0"));
  EXPECT_FALSE(version_lt("0.3.0", "0.3"));
  // 9 is less than 10 as numbers; as text "0.10" would sort first.
  EXPECT_TRUE(version_lt("0.9", "0.10"));
  EXPECT_FALSE(version_lt("0.10", "0.9"));
  EXPECT_TRUE(version_lt("0.3.0", "0.3.1"));
  EXPECT_FALSE(version_lt("0.3.0", "0.2.9"));
  // On a tie the first argument's own text comes back, so swapping the arguments changes the
  // result's spelling.
  EXPECT_EQ(max_version(std::string("0.4"), std::string("0.4.0")), "0.4");
  EXPECT_EQ(max_version(std::string("0.4.0"), std::string("0.4")), "0.4.0");
  EXPECT_EQ(max_version(std::string("0.2"), std::string("0.10")), "0.10");
  EXPECT_EQ(max_version(std::nullopt, std::string("1")), "1");
  EXPECT_EQ(max_version(std::string("1"), std::nullopt), "1");
  EXPECT_EQ(max_version(std::nullopt, std::nullopt), std::nullopt);
}

TEST(DisplayName, KnownAndDerived) {
  // The first five keys are looked up whole. The others are cut at "-" and "_": an empty piece
  // adds no text but its separator still gives a space, so "my--lib" has two and "-lib" starts
  // with one. The rest of a piece is kept, so "aBC" gives "ABC" and not "Abc". ß and é take two
  // bytes in UTF-8, so upper-casing a single byte would not do.
  const std::pair<std::string, std::string> cases[] = {
      {"qm-search", "JLCPCB Full Catalog"},
      {"qm-catalog", "QuillMar Catalog"},
      {"qm-catalog-jlc", "QuillMar Catalog (JLCPCB only)"},
      {"qm-catalog-top100k", "QuillMar Catalog (Top 100k)"},
      {"quillmar-search", "QuillMar Catalog"},
      {"my-parts_lib", "My Parts Lib"},
      {"my--lib", "My  Lib"},
      {"lib-", "Lib "},
      {"-lib", " Lib"},
      {"2nd-set", "2nd Set"},
      {"", ""},
      {"\xC3\x9F-x", "SS X"},             // ß
      {"\xC3\xA9lan", "\xC3\x89lan"},     // é → É
      {"aBC", "ABC"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(library_display_name(key), name) << key;
}

// --- The answer for the page --------------------------------------------

RemoteLibrary remote(std::string key) {
  RemoteLibrary r;
  r.key = std::move(key);
  // Built from r.key, since key has just been moved from.
  r.filename = r.key + ".sqlite3";
  r.size_mb = 1.5;
  r.updated_at = "2026-02-01";
  r.download_url = "/x";
  // Without this count available_libraries leaves the entry out. schema_version stays unset, so
  // the entry is compatible unless a test says otherwise.
  r.parts_with_cad = 1;
  return r;
}

TEST(AvailableLibraries, EntryShapeAndOrder) {
  LibraryMetadata meta;
  // b-lib goes in before a-lib to show that the catalog's order is kept, not sorted.
  meta.databases.push_back(remote("b-lib"));
  meta.databases.push_back(remote("a-lib"));
  meta.databases[0].description = "desc";
  meta.databases[0].parts_total = 42;
  meta.databases[0].version = "1.0";
  Json answer = to_json(available_libraries(meta, AppConfig{}));
  // The whole text is compared to pin the key order and the two ways of writing nothing: version
  // is null when unset, while damaged does not appear. With an empty configuration neither library
  // is installed, so update_available is false though nothing is recorded.
  EXPECT_EQ(answer.dump(),
            R"({"libraries":[{"key":"b-lib","name":"B Lib","description":"desc","size_mb":1.5,"parts_total":42,"installed":false,)"
            R"("updated_at":"2026-02-01","version":"1.0","update_available":false,"compatible":true},)"
            R"({"key":"a-lib","name":"A Lib","description":"","size_mb":1.5,"parts_total":0,"installed":false,)"
            R"("updated_at":"2026-02-01","version":null,"update_available":false,"compatible":true}],)"
            R"("update_required":false,"min_client_version":null})");
}

TEST(AvailableLibraries, EntriesWithoutCadCountAreLeftOutButTheirMinimumCounts) {
  LibraryMetadata meta;
  meta.databases.push_back(remote("shown"));
  meta.databases.push_back(remote("hidden"));
  meta.databases[1].parts_with_cad.reset();
  meta.databases[1].min_client_version = "9.0";
  Json answer = to_json(available_libraries(meta, AppConfig{}));
  ASSERT_EQ(answer["libraries"].size(), 1u);
  EXPECT_EQ(answer["libraries"][0]["key"], "shown");
  EXPECT_EQ(answer["update_required"], true);
  EXPECT_EQ(answer["min_client_version"], "9.0");
}

TEST(AvailableLibraries, UpdateRequired) {
  struct Case {
    std::optional<std::string> top, entry;
    bool required;
    std::optional<std::string> shown;
  };
  // The rows are tied to build::kAppVersion: "0.3.0" must not require an update and "0.3.1" must,
  // so they need new numbers when the build's version leaves that range. "0.10" is above it
  // because 10 is compared with 3 as a number. For "0.4" against "0.4.0" the top-level text wins
  // the tie, being the value the search starts from.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, std::nullopt},
      {"0.3.0", std::nullopt, false, "0.3.0"},
      {"0.3", std::nullopt, false, "0.3"},
      {"0.2.9", std::nullopt, false, "0.2.9"},
      {"0.3.1", std::nullopt, true, "0.3.1"},
      {"0.10", std::nullopt, true, "0.10"},
      {"0.4", "0.4.0", true, "0.4"},
      {std::nullopt, "0.4.0", true, "0.4.0"},
      {"0.2", "0.4", true, "0.4"},
  };
  for (const auto& c : cases) {
    LibraryMetadata meta;
    meta.min_client_version = c.top;
    meta.databases.push_back(remote("k"));
    meta.databases[0].min_client_version = c.entry;
    Json answer = to_json(available_libraries(meta, AppConfig{}));
    EXPECT_EQ(answer["update_required"], c.required) << c.top.value_or("-") << " " << c.entry.value_or("-");
    EXPECT_EQ(answer["min_client_version"], c.shown ? Json(*c.shown) : Json(nullptr));
  }
}

TEST(AvailableLibraries, CompatibilityAndUpdateMatrix) {
  struct Case {
    const char* name;
    std::optional<std::string> schema;
    bool installed;
    std::optional<std::string> record_version;  // installed_db[key].version; "none" = no record
    // Tells a record without a version from no record at all; record_version is empty in both.
    bool has_record;
    std::optional<std::string> recorded_updated_at;  // library_versions[key]
    std::optional<std::string> catalog_version;
    std::string catalog_updated_at;
    bool compatible;
    bool update;
  };
  // Version against version settles it first: "1.1" differs from the recorded "1.2" and counts as
  // an update although it is lower, and with equal versions the dates are not consulted. When
  // either side has no version the dates decide. With nothing recorded an installed library is
  // offered the update. "0004" and "3" are not supported schemas, so those rows are incompatible
  // and get none.
  const Case cases[] = {
      {"NotInstalled", std::nullopt, false, std::nullopt, false, std::nullopt, "1.2", "b", true, false},
      {"SameVersion", "0003", true, "1.2", true, std::nullopt, "1.2", "b", true, false},
      {"OtherVersion", "0003", true, "1.2", true, std::nullopt, "1.1", "b", true, true},
      {"VersionWinsOverDate", "0003", true, "1.2", true, "z", "1.2", "b", true, false},
      {"RecordWithoutVersionSameDate", std::nullopt, true, std::nullopt, true, "2026-02-01", "1.2", "2026-02-01", true, false},
      {"RecordWithoutVersionNewerDate", std::nullopt, true, std::nullopt, true, "2026-01-01", "1.2", "2026-02-01", true, true},
      {"OlderDate", std::nullopt, true, std::nullopt, false, "2026-03-01", "1.2", "2026-02-01", true, false},
      {"LongerDateIsGreater", std::nullopt, true, std::nullopt, false, "2026-02-01", std::nullopt, "2026-02-01T", true, true},
      {"CatalogWithoutVersion", std::nullopt, true, "1.2", true, "2026-02-01", std::nullopt, "2026-02-01", true, false},
      {"NoRecordAtAll", std::nullopt, true, std::nullopt, false, std::nullopt, "1.2", "b", true, true},
      {"IncompatibleNeverUpdates", "0004", true, std::nullopt, false, std::nullopt, "1.2", "b", false, false},
      {"SchemaThree", "3", false, std::nullopt, false, std::nullopt, "1.2", "b", false, false},
  };
  for (const auto& c : cases) {
    LibraryMetadata meta;
    meta.databases.push_back(remote("k"));
    meta.databases[0].schema_version = c.schema;
    meta.databases[0].version = c.catalog_version;
    meta.databases[0].updated_at = c.catalog_updated_at;
    AppConfig config;
    // "other" comes first, so k has to be looked for through the list, not just at its head.
    if (c.installed) config.installed_libraries = {"other", "k"};
    // Indexing creates the record even when record_version is empty, which is how the rows with a
    // record but no version arise.
    if (c.has_record) config.installed_db["k"].version = c.record_version;
    if (c.recorded_updated_at) config.library_versions["k"] = *c.recorded_updated_at;
    // Taken by value: to_json returns a temporary, and a reference into it would dangle after this
    // line.
    Json info = to_json(available_libraries(meta, config))["libraries"][0];
    EXPECT_EQ(info["installed"], c.installed) << c.name;
    EXPECT_EQ(info["compatible"], c.compatible) << c.name;
    EXPECT_EQ(info["update_available"], c.update) << c.name;
  }
}

}  // namespace
}  // namespace qm
