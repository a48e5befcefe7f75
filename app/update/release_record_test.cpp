// Strict decoding of the release record.
#include "app/update/release_record.h"

#include <gtest/gtest.h>

#include <tuple>

#include "tests/support/skipped_members.h"

namespace qm::update {
namespace {

// base64 of "sig\n"
constexpr const char* kSig = "c2lnCg==";

// Builds a whole record around the linux entry given. `extra` lands after pub_date and must bring
// its own leading comma. The darwin entry has no signature, so a successful read also shows that
// other platforms' entries are not checked.
std::string record(const std::string& platform_entry, const std::string& extra = "") {
  return R"({"version":"0.4.0","notes":"Fixes.","pub_date":"2026-12-01T00:00:00Z")" + extra +
         R"(,"platforms":{"darwin-aarch64":{"url":"x"},"linux-x86_64":)" + platform_entry + "}}";
}

const std::string kEntry = std::string(R"({"url":"https://r.example/p.tar.gz","signature":")") + kSig + R"("})";

// Reads a full record and then a minimal one, both with a valid entry for the platform asked for.
TEST(ReleaseRecord, ReadsThePlatformsEntry) {
  auto decoded = parse_release_record(record(kEntry), "linux-x86_64");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->version, "0.4.0");
  EXPECT_EQ(decoded->notes, "Fixes.");
  EXPECT_EQ(decoded->pub_date, "2026-12-01T00:00:00Z");
  EXPECT_EQ(decoded->url, "https://r.example/p.tar.gz");
  EXPECT_EQ(decoded->signature, "sig\n");
  // The raw record keeps the entries that the decoded fields leave out.
  EXPECT_EQ(decoded->raw["platforms"]["darwin-aarch64"]["url"], "x");

  // A null notes and an absent pub_date both come out as no value, and a version without dots is
  // accepted.
  auto bare = parse_release_record(
      std::string(R"({"version":"1","notes":null,"platforms":{"linux-x86_64":)") + kEntry + "}}", "linux-x86_64");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->notes);
  EXPECT_FALSE(bare->pub_date);
}

// One refused text; `name` becomes the test's suffix, and a null `error` means that only the
// message's common prefix is compared.
struct BadCase {
  const char* name;
  std::string text;
  const char* error;
};

class ReleaseRecordRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReleaseRecordRejects, WithAReason) {
  auto decoded = parse_release_record(GetParam().text, "linux-x86_64");
  ASSERT_FALSE(decoded);
  const std::string prefix = "invalid release record: ";
  if (GetParam().error == nullptr) {
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // message begins with the prefix.
    EXPECT_EQ(decoded.error().message.rfind(prefix, 0), 0u) << decoded.error();
  } else {
    EXPECT_EQ(decoded.error(), prefix + GetParam().error);
  }
}

// Some cases edit the good record in place, so they depend on its layout. In VersionNotDotted,
// {"version":" takes up positions 0 to 11, so replacing 5 characters at 12 swaps exactly 0.4.0. In
// NotesNotText the 8 characters are "Fixes." with its quotes, which leaves a bare number.
// NestedTooDeep opens 600 arrays, past the limit of 512.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseRecordRejects,
    ::testing::Values(
        BadCase{"ByteOrderMark", "\xEF\xBB\xBF" + record(kEntry), "a byte-order mark"},
        BadCase{"RepeatedKey", record(kEntry, R"(,"version":"9.0.0")"), "repeated key \"version\""},
        BadCase{"NotAnObject", "[]", "the record is not an object"},
        BadCase{"MissingVersion", R"({"platforms":{}})", "missing version"},
        BadCase{"NumericVersion", R"({"version":4,"platforms":{}})", "version has the wrong type"},
        BadCase{"VersionNotDotted", record(kEntry).replace(12, 5, "v0.4x"), "version \"v0.4x\" is not a version"},
        BadCase{"NotesNotText", record(kEntry).replace(record(kEntry).find("\"Fixes.\""), 8, "7"),
                "notes has the wrong type"},
        BadCase{"NoPlatform", R"({"version":"0.4.0","platforms":{"darwin-aarch64":{}}})", "no package for linux-x86_64"},
        BadCase{"NoUrl", record(R"({"signature":"c2lnCg=="})"), "missing platforms.linux-x86_64.url"},
        BadCase{"NullSignature", record(R"({"url":"u","signature":null})"),
                "missing platforms.linux-x86_64.signature"},
        BadCase{"SignatureNotBase64", record(R"({"url":"u","signature":"@@"})"),
                "platforms.linux-x86_64.signature is not base64"},
        BadCase{"TrailingText", record(kEntry) + " x", nullptr},
        BadCase{"NestedTooDeep", R"({"version":)" + std::string(600, '[') + std::string(600, ']') + "}",
                "the value is nested more than 512 levels deep"}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys the record does not read, in the record, among the platforms or in
// this platform's entry, are passed over whatever they hold; what the record
// reads, or the reason it is refused, stays the same. "@" marks where the
// skipped keys go.
struct SkipFixture {
  const char* name;
  std::string text;
  const char* error;  // nullptr when it reads
};

// GoogleTest finds this by argument-dependent lookup and prints the fixture's name in place of its
// bytes.
void PrintTo(const SkipFixture& fixture, std::ostream* out) { *out << fixture.name; }

// The entry's members without the braces, so that a fixture can put the marker or another key
// beside them.
const std::string kSkipEntry = std::string(R"("url":"https://r.example/p.tar.gz","signature":")") + kSig + "\"";

// The commas around each marker belong to the fixture: "@," before other members, ",@" after them.
// The failing fixtures put the marker before, between or in place of the keys that matter; in
// EntryKeyTwice it separates url "a" from the second url that kSkipEntry brings.
const SkipFixture kSkipFixtures[] = {
    {"Record", R"({@,"version":"0.4.0","notes":"n","platforms":{"linux-x86_64":{)" + kSkipEntry + "}}}", nullptr},
    {"RecordLast", R"({"version":"1","platforms":{"linux-x86_64":{)" + kSkipEntry + "}},@}", nullptr},
    {"Platforms", R"({"version":"1","platforms":{@,"linux-x86_64":{)" + kSkipEntry + R"(},"darwin-aarch64":{"url":1}}})",
     nullptr},
    {"Entry", R"({"version":"1","platforms":{"linux-x86_64":{@,)" + kSkipEntry + "}},\"pub_date\":null}", nullptr},
    {"KeyTwiceAcross", R"({"version":"1",@,"version":"2","platforms":{}})", "repeated key \"version\""},
    {"EntryKeyTwice", R"({"version":"1","platforms":{"linux-x86_64":{"url":"a",@,)" + kSkipEntry + "}}}",
     "repeated key \"platforms.linux-x86_64.url\""},
    {"PlatformTwice",
     R"({"version":"1","platforms":{"linux-x86_64":{)" + kSkipEntry + R"(},@,"linux-x86_64":{)" + kSkipEntry + "}}}",
     "repeated key \"platforms.linux-x86_64\""},
    {"WrongType", R"({@,"version":"1","notes":7,"platforms":{}})", "notes has the wrong type"},
    {"NoPlatform", R"({"version":"1","platforms":{@}})", "no package for linux-x86_64"},
};

class ReleaseRecordSkipping : public ::testing::TestWithParam<std::tuple<SkipFixture, testing_support::SkippedMembers>> {};

TEST_P(ReleaseRecordSkipping, SkippedKeysChangeNothing) {
  const auto& [fixture, members] = GetParam();
  // Hands over the parser, the text with its marker, the full error expected (none when the
  // fixture reads) and the fields to compare. `raw` is left out of those fields because it holds
  // the skipped keys too and so differs with them.
  testing_support::expect_members_skipped(
      [](std::string_view text) { return parse_release_record(text, "linux-x86_64"); }, fixture.text,
      fixture.error ? std::optional<std::string>(std::string("invalid release record: ") + fixture.error)
                    : std::nullopt,
      members.text, [](const ReleaseRecord& r) { return std::tie(r.version, r.notes, r.pub_date, r.url, r.signature); });
}

// Combine pairs each fixture with each set of skipped members. The test name joins both names with
// an underscore, which keeps the pairs apart in the output.
INSTANTIATE_TEST_SUITE_P(
    Records, ReleaseRecordSkipping,
    ::testing::Combine(::testing::ValuesIn(kSkipFixtures),
                       ::testing::ValuesIn(testing_support::skipped_members(
                           {"version", "notes", "platforms", "linux-x86_64", "url", "signature"}))),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

}  // namespace
}  // namespace qm::update
