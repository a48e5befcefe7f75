// config.json: the strict decoder, the file layout and the atomic save.
#include "app/state/config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "tests/support/debug_log.h"
#include "tests/support/in_child.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/skipped_members.h"
#include "tests/support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;

// Where config.json lies in the data folder.
constexpr const char* kConfigInData = "quillmar-parts/config.json";

// A scratch data folder ($XDG_DATA_HOME) and its config.json.
class ScratchData : public testing_support::ScratchDataHome {
 public:
  // Only forms the path; a test that needs the folder before the first load or save has to create
  // it.
  fs::path config() const { return path() / kConfigInData; }
  // What the config.json's folder holds, config.json included.
  int entries_beside_config() const {
    // The folder must exist, or the iterator throws. Hidden names are counted as well, so a result
    // of 1 means that config.json stands alone and no temporary file, dotted or not, was left.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(config().parent_path())) ++entries;
    return entries;
  }
};

// Also serves as the mark of the default record in the load tests: comparing the encoded text
// covers all eleven keys at once. There is no line break after the closing brace.
constexpr std::string_view kDefaultFile =
    "{\n"
    "  \"kicad_path\": null,\n"
    "  \"kicad_version\": null,\n"
    "  \"installed_libraries\": [],\n"
    "  \"recent_projects\": [],\n"
    "  \"auto_update_app\": false,\n"
    "  \"auto_update_db\": false,\n"
    "  \"library_versions\": {},\n"
    "  \"installed_db\": {},\n"
    "  \"import_link_mouser\": true,\n"
    "  \"import_link_digikey\": true,\n"
    "  \"import_field_lcsc\": true\n"
    "}";

// Eleven keys, one to a line, and the two braces make the thirteen lines.
TEST(ConfigFile, DefaultRecordWritesTheThirteenLineFile) {
  EXPECT_EQ(encode_config_file(AppConfig{}), kDefaultFile);
}

TEST(ConfigFile, PopulatedRecordLayout) {
  AppConfig c;
  // The path holds one backslash. JSON writes it as two, which the expected literal below has to
  // spell as four.
  c.kicad_path = "C:\\KiCad";
  c.kicad_version = "9.0";
  c.installed_libraries = {"qm-a"};
  // Letters outside ASCII must stay as they are, while the tab becomes the escape \t.
  c.recent_projects = {"/p/Ünïcode", "tab\there"};
  c.auto_update_db = true;
  c.library_versions = {{"qm-a", "2024-01-01"}};
  // The missing second value must be written as null rather than left out.
  c.installed_db = {{"qm-a", InstalledDb{"1", std::nullopt, "0003", "0.2.0"}}};
  c.import_field_lcsc = false;
  // The bytes Python's json.dumps(indent=2, ensure_ascii=False) gives.
  EXPECT_EQ(encode_config_file(c),
            "{\n"
            "  \"kicad_path\": \"C:\\\\KiCad\",\n"
            "  \"kicad_version\": \"9.0\",\n"
            "  \"installed_libraries\": [\n"
            "    \"qm-a\"\n"
            "  ],\n"
            "  \"recent_projects\": [\n"
            "    \"/p/Ünïcode\",\n"
            "    \"tab\\there\"\n"
            "  ],\n"
            "  \"auto_update_app\": false,\n"
            "  \"auto_update_db\": true,\n"
            "  \"library_versions\": {\n"
            "    \"qm-a\": \"2024-01-01\"\n"
            "  },\n"
            "  \"installed_db\": {\n"
            "    \"qm-a\": {\n"
            "      \"version\": \"1\",\n"
            "      \"updated_at\": null,\n"
            "      \"schema_version\": \"0003\",\n"
            "      \"min_client_version\": \"0.2.0\"\n"
            "    }\n"
            "  },\n"
            "  \"import_link_mouser\": true,\n"
            "  \"import_link_digikey\": true,\n"
            "  \"import_field_lcsc\": false\n"
            "}");
}

TEST(ConfigFile, EncodeDecodeRoundTrip) {
  AppConfig c;
  c.kicad_path = "/opt/kicad";
  // The second key holds a quote and a backslash, the two printable characters that JSON text must
  // escape.
  c.installed_libraries = {"a", "b\"\\"};
  c.library_versions = {{"a", "v1"}};
  // Set and unset optional values side by side: the unset ones pass through null in the file and
  // must come back unset.
  c.installed_db = {{"a", InstalledDb{"1", "u", std::nullopt, std::nullopt}}};
  auto back = decode_config_file(encode_config_file(c));
  ASSERT_TRUE(back) << back.error();
  // Comparing the two encodings checks each written key without needing an equality operator on
  // the record.
  EXPECT_EQ(encode_config_file(*back), encode_config_file(c));
}

struct DecodeCase {
  const char* name;
  // A std::string and not a C string, because one row carries NUL bytes that would otherwise end
  // the text early.
  std::string text;
  bool valid;
};

class ConfigDecode : public ::testing::TestWithParam<DecodeCase> {};

// Checks acceptance alone; the wording of the refusals is pinned by the message tables further
// down.
TEST_P(ConfigDecode, AcceptsOrRejectsTheWholeFile) {
  const auto& c = GetParam();
  auto result = decode_config_file(c.text);
  // The error may be read only from a failed result, and this text is also needed when a file that
  // should be refused decodes, hence the choice.
  EXPECT_EQ(result.ok(), c.valid) << (result.ok() ? std::string("decoded") : result.error().message);
}

// The smallest record that decodes, as installed_libraries is the one required key. It is 30 bytes
// long; tests below build on that length.
const std::string kMinimal = R"({"installed_libraries": ["k"]})";

// The duplicate rows draw a line: a repeated key of the record or of an installed_db entry is
// refused, while a repeated unknown key or library key is accepted. The null rows draw another:
// null is fine for optional text such as kicad_path or version, but not for a boolean, a list
// entry or a whole installed_db entry. CaseVariantKeyIsUnknown fails because the odd spelling is
// skipped, which leaves the required key missing.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigDecode,
    ::testing::Values(
        DecodeCase{"Minimal", kMinimal, true},
        DecodeCase{"SurroundingWhitespace", " \t\r\n" + kMinimal + "\n\t ", true},
        DecodeCase{"EmptyObject", "{}", false},
        DecodeCase{"EmptyText", "", false},
        DecodeCase{"NotAnObject", "[]", false},
        DecodeCase{"ArrayForm", R"([null, null, []])", false},
        DecodeCase{"ByteOrderMark", "\xEF\xBB\xBF" + kMinimal, false},
        DecodeCase{"TrailingText", kMinimal + "x", false},
        DecodeCase{"TwoValues", kMinimal + kMinimal, false},
        DecodeCase{"NulBytesAfterTheValue", kMinimal + std::string(4, '\0'), false},
        DecodeCase{"AutoUpdateNull", R"({"installed_libraries": ["k"], "auto_update_app": null})", false},
        DecodeCase{"DuplicateKnownKey", R"({"installed_libraries": [], "kicad_path": "a", "kicad_path": "b"})", false},
        DecodeCase{"DuplicateInstalledLibraries", R"({"installed_libraries": [], "installed_libraries": []})", false},
        DecodeCase{"DuplicateUnknownKey", R"({"installed_libraries": [], "x": 1, "x": 2})", true},
        DecodeCase{"DuplicateLibraryKeyInMap",
                   R"({"installed_libraries": [], "library_versions": {"k": "1", "k": "2"}})", true},
        DecodeCase{"DuplicateKeyInInstalledDb",
                   R"({"installed_libraries": [], "installed_db": {"k": {"version": "1", "version": "2"}}})", false},
        DecodeCase{"UnknownKeyAnyValue", R"({"installed_libraries": [], "zzz": {"deep": [1, null]}})", true},
        DecodeCase{"UnknownKeyInInstalledDb", R"({"installed_libraries": [], "installed_db": {"k": {"x": 5}}})",
                   true},
        DecodeCase{"NumberInRecentProjects", R"({"installed_libraries": [], "recent_projects": [1]})", false},
        DecodeCase{"NullInInstalledLibraries", R"({"installed_libraries": [null]})", false},
        DecodeCase{"InstalledDbNull", R"({"installed_libraries": [], "installed_db": {"k": null}})", false},
        DecodeCase{"InstalledDbFieldsNull",
                   R"({"installed_libraries": [], "installed_db": {"k": {"version": null}}})", true},
        DecodeCase{"VersionNotText", R"({"installed_libraries": [], "library_versions": {"k": 1}})", false},
        DecodeCase{"KicadPathNull", R"({"installed_libraries": [], "kicad_path": null})", true},
        DecodeCase{"KicadPathNumber", R"({"installed_libraries": [], "kicad_path": 3})", false},
        DecodeCase{"CaseVariantKeyIsUnknown", R"({"Installed_Libraries": []})", false},
        DecodeCase{"InvalidUtf8", "{\"installed_libraries\": [\"\xFF\"]}", false},
        DecodeCase{"BrokenJson", R"({"installed_libraries": [)", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above shows only that a repeated library key is accepted; this pins which value is
// kept.
TEST(ConfigFile, LaterLibraryKeyWins) {
  auto c = decode_config_file(R"({"installed_libraries": [], "library_versions": {"k": "1", "k": "2"}})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->library_versions.at("k"), "2");
}

TEST(ConfigFile, MissingKeysTakeTheirDefaults) {
  // auto_update_db is set against its default of false, so the checks tell a value that was read
  // from one that was filled in.
  auto c = decode_config_file(R"({"installed_libraries": ["a"], "auto_update_db": true})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->installed_libraries, std::vector<std::string>{"a"});
  EXPECT_TRUE(c->auto_update_db);
  // The import settings default to true, so a decoder that fell back to false for missing keys
  // would fail here.
  EXPECT_TRUE(c->import_link_mouser);
  EXPECT_TRUE(c->import_field_lcsc);
  EXPECT_FALSE(c->kicad_path.has_value());
}

struct MessageCase {
  const char* name;
  const char* json;
  const char* message;
};

class AppConfigMessages : public ::testing::TestWithParam<MessageCase> {};

// This goes through decode_app_config, whose input is already parsed. A parsed object holds each
// key once, so the messages for duplicates are tested on file text instead, in kSkipFixtures.
TEST_P(AppConfigMessages, NamesTheFirstProblem) {
  auto result = decode_app_config(Json::parse(GetParam().json));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().message);
}

// The message follows how the number was written: 5 is named as an integer, while 1e3 counts as
// floating point and is shown as 1000.0. In TypeBeforeMissing the record has two problems, and the
// wrong type wins because a missing key is known only once the whole object has been read.
INSTANTIATE_TEST_SUITE_P(
    Table, AppConfigMessages,
    ::testing::Values(
        MessageCase{"Missing", R"({"recent_projects": []})", "missing field `installed_libraries`"},
        MessageCase{"NotObject", R"("x")", "invalid type: string \"x\", expected struct AppConfig"},
        MessageCase{"Array", R"([1])", "invalid type: sequence, expected struct AppConfig"},
        MessageCase{"NullBool", R"({"installed_libraries": [], "auto_update_app": null})",
                    "invalid type: null, expected a boolean"},
        MessageCase{"IntegerText", R"({"installed_libraries": [5]})", "invalid type: integer `5`, expected a string"},
        MessageCase{"FloatText", R"({"installed_libraries": [], "kicad_path": 1e3})",
                    "invalid type: floating point `1000.0`, expected a string"},
        MessageCase{"ListNotSequence", R"({"installed_libraries": {}})", "invalid type: map, expected a sequence"},
        MessageCase{"MapNotMap", R"({"installed_libraries": [], "library_versions": []})",
                    "invalid type: sequence, expected a map"},
        MessageCase{"InstalledDbWrong", R"({"installed_libraries": [], "installed_db": {"k": true}})",
                    "invalid type: boolean `true`, expected struct InstalledDb"},
        // Document order: the type error comes before the missing field.
        MessageCase{"TypeBeforeMissing", R"({"auto_update_db": "yes"})",
                    "invalid type: string \"yes\", expected a boolean"}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys the file does not know, in the record or in an installed_db entry,
// are skipped whole, whatever they hold; what the file reads, or the message
// that refuses it, stays the same. "@" marks where the skipped keys go.
struct SkipFixture {
  const char* name;
  const char* text;
  const char* error;  // nullptr when the file reads
};

// GoogleTest finds this overload through the namespace and uses it to show the parameter, so a
// failure names the fixture instead of dumping the struct.
void PrintTo(const SkipFixture& fixture, std::ostream* out) { *out << fixture.name; }

// The marker is placed where skipping could disturb the decoder's bookkeeping. In
// KnownKeyTwiceAcross it stands between two copies of a key, so the first must still be remembered
// afterwards. In InstalledDbKeyTwiceThenMore the error comes before the skipped keys and several
// good ones, none of which may replace its message. In Missing the error appears only at the end
// of the record. RecordLast has the marker after the last comma, with no known key behind it.
const SkipFixture kSkipFixtures[] = {
    {"Record",
     R"({@,"installed_libraries":["a"],"auto_update_app":true,"library_versions":{"a":"1"},"installed_db":{"a":{"version":"1"}}})",
     nullptr},
    {"RecordLast", R"({"installed_libraries":[],"kicad_path":null,@})", nullptr},
    {"InstalledDb", R"({"installed_libraries":["a"],"installed_db":{"a":{@,"version":"1","updated_at":"u"},"b":{}}})",
     nullptr},
    {"InstalledDbBeforeAnother",
     R"({"installed_db":{"a":{"version":"1",@},"b":{"schema_version":"0003"}},"installed_libraries":["a","b"]})", nullptr},
    {"KnownKeyTwiceAcross", R"({"installed_libraries":[],@,"installed_libraries":["a"]})",
     "duplicate field `installed_libraries`"},
    {"InstalledDbKeyTwice", R"({"installed_libraries":[],"installed_db":{"a":{"version":"1",@,"version":"2"}}})",
     "duplicate field `version`"},
    {"InstalledDbKeyTwiceThenMore",
     R"({"installed_db":{"a":{"version":"1","version":"2",@}},"installed_libraries":[],"auto_update_db":true,"kicad_path":null,"kicad_version":null,"recent_projects":[]})",
     "duplicate field `version`"},
    {"WrongType", R"({@,"installed_libraries":[],"auto_update_app":"yes"})",
     "invalid type: string \"yes\", expected a boolean"},
    {"Missing", R"({@,"auto_update_db":true})", "missing field `installed_libraries`"},
};

// Each parameter is one fixture paired with one set of members to put in place of its marker.
class ConfigDecodeSkipping : public ::testing::TestWithParam<std::tuple<SkipFixture, testing_support::SkippedMembers>> {};

TEST_P(ConfigDecodeSkipping, SkippedKeysChangeNothing) {
  const auto& [fixture, members] = GetParam();
  // A fixture without an error is passed on as nullopt, meaning that the file has to decode.
  testing_support::expect_members_skipped(decode_config_file, fixture.text,
                               fixture.error ? std::optional<std::string>(fixture.error) : std::nullopt, members.text);
}

// Combine pairs each fixture with each set of members. Test names must be unique within a suite,
// so both names are joined: neither alone would do.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigDecodeSkipping,
    ::testing::Combine(::testing::ValuesIn(kSkipFixtures),
                       ::testing::ValuesIn(testing_support::skipped_members(
                           {"installed_libraries", "installed_db", "version", "auto_update_app", "kicad_path"}))),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

// What the file refuses for a reason stays refused inside a skipped key.
TEST(ConfigFile, SkippedKeysMustStillBeSoundJson) {
  // In order: a byte that is not UTF-8 inside a skipped text, a comma before a closing bracket, a
  // second value after the record, and 600 nested arrays, which is beyond the depth the reader
  // allows. The first three are wrapped in std::string because the elements of a braced list in a
  // loop must share one type.
  for (const std::string& text : {
           std::string("{\"skip\":\"\xFF\",\"installed_libraries\":[]}"),
           std::string(R"({"skip":[1,],"installed_libraries":[]})"),
           std::string(R"({"skip":{},"installed_libraries":[]} [])"),
           R"({"skip":)" + std::string(600, '[') + std::string(600, ']') + R"(,"installed_libraries":[]})",
       }) {
    // Cut to 40 characters, or the nested case would print its 1200 brackets.
    EXPECT_FALSE(decode_config_file(text).ok()) << text.substr(0, 40);
  }
}

TEST(ConfigFile, MissingFileGivesDefaultsAndWritesNothing) {
  // Must be declared before the load, since it is what points the data folder at the scratch
  // place.
  ScratchData data;
  AppConfig c = load_config();
  EXPECT_EQ(encode_config_file(c), kDefaultFile);
  // Loading may create the folder, through app_data_dir, but must not leave a config.json in it.
  EXPECT_FALSE(fs::exists(data.config()));
}

TEST(ConfigFile, LoadReadsAValidFileWithoutTouchingIt) {
  ScratchData data;
  // Only two keys are given, so a load that wrote the record back would add the others and change
  // the bytes.
  const std::string text = R"({"installed_libraries": ["x"], "recent_projects": ["/a"]})";
  data.write(kConfigInData, text);
  AppConfig c = load_config();
  EXPECT_EQ(c.installed_libraries, std::vector<std::string>{"x"});
  EXPECT_EQ(read_file(data.config()), text);
  // A copy is kept only for a file that could not be used.
  EXPECT_FALSE(fs::exists(data.config().string() + ".invalid"));
}

TEST(ConfigFile, InvalidFileIsKeptAsACopyAndDefaultsAreUsed) {
  ScratchData data;
  // The JSON is sound and the library list is good; a single null boolean has to spoil the whole
  // record.
  const std::string text = R"({"installed_libraries": ["x"], "auto_update_app": null})";
  data.write(kConfigInData, text);
  AppConfig c = load_config();
  // "x" is not salvaged: decoding gives the complete record or none of it.
  EXPECT_TRUE(c.installed_libraries.empty());
  // The invalid file itself stays in place until the next save replaces it, so for now both names
  // hold the same text.
  EXPECT_EQ(read_file(data.config()), text);
  EXPECT_EQ(read_file(data.config().string() + ".invalid"), text);
}

// config.json as something no start should wait on, read whole or take
// apart: each gives the defaults at once with a WARN saying why, and the
// file stays exactly as it was.
class UnreadableConfig : public testing_support::DebugLogSuite {};

TEST_F(UnreadableConfig, GivesTheDefaultsAtOnceAndLeavesTheFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    // Text that has to occur somewhere in the captured log, not the whole line.
    std::string reason;
    bool copied;  // a regular file, so config.json.invalid keeps it
  };
  // One byte over the limit: 1048577 bytes in all, 30 of them the record and 1048547 of them
  // spaces. White space after a value is allowed, so the size is the sole reason to refuse this
  // file.
  const std::string over_limit = kMinimal + std::string((1 << 20) + 1 - kMinimal.size(), ' ');
  // The length is given because the constructor would otherwise stop at the first NUL and add
  // nothing.
  const std::string with_nuls = kMinimal + std::string("\0\0\0", 3);
  // The NUL offset counts from zero, so the first byte after the 30-byte record is reported as
  // byte 30.
  const Case cases[] = {
      {"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "not a regular file", false},
      {"LinkToADevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file", false},
      {"OverTheLimit", [&](const fs::path& p) { testing_support::write_file(p, over_limit); },
       "the file is larger than 1 MiB", true},
      {"NulBytesAfterTheJson", [&](const fs::path& p) { testing_support::write_file(p, with_nuls); },
       "unexpected NUL byte at byte " + std::to_string(kMinimal.size()), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchData data;
    // The cases create config.json directly, without a load or save that would have made its
    // folder first.
    fs::create_directories(data.config().parent_path());
    c.make(data.config());
    // symlink_status does not follow links, so the link case checks that the link itself is still
    // there, not the device behind it.
    const auto before = fs::symlink_status(data.config()).type();
    // Only a regular file is read here: opening the FIFO would wait for a writer, and /dev/zero
    // has no end. Empty text then stands for "no content to compare".
    const std::string bytes = fs::is_regular_file(fs::symlink_status(data.config())) ? read_file(data.config()) : "";
    // The load runs in a child process, so that a read which never returns ends that child and not
    // the whole test run. The parent then inspects the files it left.
    IN_CHILD({
      ::alarm(10);  // a read that waits ends the child, and the check fails
      LoadedConfig loaded;
      const std::string log = captured([&] { loaded = load_config_file(); });
      EXPECT_TRUE(loaded.damaged);
      EXPECT_EQ(encode_config_file(loaded.config), kDefaultFile);
      EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    });
    EXPECT_EQ(fs::symlink_status(data.config()).type(), before);
    if (!bytes.empty()) {
      // EXPECT_TRUE instead of EXPECT_EQ, so that a mismatch does not print two texts of a
      // megabyte each.
      EXPECT_TRUE(read_file(data.config()) == bytes);
    }
    EXPECT_EQ(fs::exists(data.config().string() + ".invalid"), c.copied);
    if (c.copied) {
      // The two copies come about differently: the NUL case is written from the bytes that were
      // read, the oversized one is kept without reading it.
      EXPECT_TRUE(read_file(data.config().string() + ".invalid") == bytes);
    }
  }
}

// The copy of a file too large to read is a second name for it: the save
// that replaces config.json leaves the copy with the old bytes.
TEST(ConfigFile, FileOverTheLimitKeepsItsBytesAfterTheNextSave) {
  ScratchData data;
  const std::string over_limit = kMinimal + std::string((1 << 20) + 1 - kMinimal.size(), ' ');
  data.write(kConfigInData, over_limit);
  // The load has to come first, as it is what gives the old file its second name; the save by
  // itself keeps nothing.
  EXPECT_TRUE(load_config_file().damaged);
  // The save renames a new file over config.json. Had it written into the existing file, the copy
  // would have changed along with it, both names being the same file.
  ASSERT_TRUE(save_config(AppConfig{}));
  EXPECT_EQ(read_file(data.config()), kDefaultFile);
  EXPECT_TRUE(read_file(data.config().string() + ".invalid") == over_limit);
}

// Renaming the record over a FIFO, or over the device a link names, would
// take what is not ours out of its place.
TEST(ConfigFile, SaveNeverReplacesAFifo) {
  ScratchData data;
  fs::create_directories(data.config().parent_path());
  // The FIFO lies one level above the application folder, so the count at the end sees just the
  // link.
  ASSERT_EQ(::mkfifo((data.path() / "fifo").c_str(), 0644), 0);
  // Through a link, so the save has to look at what the name leads to: the link alone would not
  // show that a FIFO is involved.
  fs::create_symlink(data.path() / "fifo", data.config());
  Status saved = save_config(AppConfig{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "not a regular file");
  EXPECT_TRUE(fs::is_fifo(data.path() / "fifo"));
  // The one entry is the link, which is therefore still in place as well.
  EXPECT_EQ(data.entries_beside_config(), 1) << "no temporary file is left";
}

TEST(ConfigFile, SaveWritesTheFileAndLoadReadsItBack) {
  ScratchData data;
  AppConfig c;
  c.installed_libraries = {"lib"};
  ASSERT_TRUE(save_config(c));
  // The bytes on disk must be exactly the encoder's, with nothing added such as a final line
  // break.
  EXPECT_EQ(read_file(data.config()), encode_config_file(c));
  EXPECT_EQ(load_config().installed_libraries, c.installed_libraries);
  // No temporary file is left behind.
  EXPECT_EQ(data.entries_beside_config(), 1);
}

TEST(ConfigFile, FailedSaveLeavesTheOldFileByteIdentical) {
  ScratchData data;
  AppConfig old_record;
  old_record.installed_libraries = {"old"};
  ASSERT_TRUE(save_config(old_record));
  // Taken from the disk after a successful save, so the later comparison is with what was really
  // there.
  const std::string before = read_file(data.config());

  // In a child whose files may not grow past 64 bytes, the new record cannot
  // be written in full (even root is bound by this limit).
  GTEST_FLAG_SET(death_test_style, "fast");
  // Writing past the size limit raises SIGXFSZ, which ends a process by default; with the signal
  // ignored the write returns EFBIG, error 27, and save_config can report it. std::exit does not
  // destroy local objects, so the child's copy of data is not torn down under the parent.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        AppConfig new_record;
        new_record.installed_libraries = {std::string(500, 'n')};
        Status saved = save_config(new_record);
        std::exit(!saved && saved.error() == "File too large (os error 27)" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Checked in the parent: the error reported by the child does not by itself prove that the old
  // file survived.
  EXPECT_EQ(read_file(data.config()), before);
  EXPECT_EQ(data.entries_beside_config(), 1) << "the temporary file was not removed";
}

TEST(ConfigFile, SaveOntoAFolderFails) {
  ScratchData data;
  // Creates config.json itself as a folder, which a rename cannot replace with a file.
  fs::create_directories(data.config());
  Status saved = save_config(AppConfig{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
  // The folder must neither be replaced nor have a file put inside it.
  EXPECT_TRUE(fs::is_empty(data.config()));
  // The one entry is the folder named config.json.
  EXPECT_EQ(data.entries_beside_config(), 1) << "the temporary file was not removed";
}

TEST(ConfigFile, FailedSaveWhenTheDataFolderIsAFile) {
  ScratchData data;
  // A plain file takes the name of the application folder. app_data_dir ignores that it cannot
  // create the folder, so the problem first shows when the save tries to put a file inside it.
  data.write("quillmar-parts", "not a folder");
  Status saved = save_config(AppConfig{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Not a directory (os error 20)");
  // The save must not clear the file away to make room for its folder.
  EXPECT_EQ(read_file(data / "quillmar-parts"), "not a folder");
}

TEST(ConfigFile, ListContainsComparesBytes) {
  // "b/" differs from the entry in case only and "B" is merely its beginning; neither may match.
  std::vector<std::string> list{"a", "B/"};
  EXPECT_TRUE(list_contains(list, "a"));
  EXPECT_FALSE(list_contains(list, "b/"));
  EXPECT_FALSE(list_contains(list, "B"));
}

}  // namespace
}  // namespace qm
