// The log folder's upkeep: read_tail, rotation, pruning and the panic.log
// trim, on fixture folders.
#include "app/logging/log_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <set>

#include "app/logging/log_setup.h"
#include "tests/support/temp_dir.h"

namespace qm::logging {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;
using testing_support::TempDir;

// Sets access and modification time alike. ASSERT_EQ needs a function returning void, and on
// failure it leaves only this helper, not the calling test.
void set_mtime(const fs::path& path, std::time_t seconds) {
  timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// A set makes comparisons independent of listing order, and comparing the whole folder also
// catches files that should have gone or should not have appeared.
std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// U+FFFD, the replacement character, in UTF-8.
const std::string R = "\xEF\xBF\xBD";

// ---- read_tail -----------------------------------------------------------------

TEST(ReadTail, WholeFileWhenShort) {
  TempDir dir;
  dir.write("f", "hello");
  // A limit equal to the file's length is the boundary at which no seek happens.
  EXPECT_EQ(read_tail(dir / "f", 5), "hello");
  EXPECT_EQ(read_tail(dir / "f", 100), "hello");
}

TEST(ReadTail, LastBytesWhenLong) {
  TempDir dir;
  dir.write("f", "0123456789");
  EXPECT_EQ(read_tail(dir / "f", 3), "789");
  // A limit of 0 seeks to the very end, so nothing is left to read.
  EXPECT_EQ(read_tail(dir / "f", 0), "");
}

TEST(ReadTail, CutInsideACharacterGivesOneReplacementPerStrayByte) {
  TempDir dir;
  // The literal is split before "b" because a hex escape would otherwise take the b as another
  // digit. The file holds the five bytes 61 E2 82 AC 62.
  dir.write("f", "a\xE2\x82\xAC" "b");  // a € b
  // The last three bytes are 82 AC 62: two continuation bytes without their lead, then "b". A
  // limit of 4 starts exactly on the lead byte E2 and keeps the character whole.
  EXPECT_EQ(read_tail(dir / "f", 3), R + R + "b");
  EXPECT_EQ(read_tail(dir / "f", 2), R + "b");
  EXPECT_EQ(read_tail(dir / "f", 4), "\xE2\x82\xAC" "b");
}

TEST(ReadTail, MissingFileIsEmpty) {
  TempDir dir;
  EXPECT_EQ(read_tail(dir / "none", 10), "");
  // Only the checked form distinguishes a missing file from an empty one.
  EXPECT_FALSE(read_tail_checked(dir / "none", 10).has_value());
  // The fallback "x" would show up if the result were absent, so this proves a present but empty
  // value.
  EXPECT_EQ(read_tail_checked(dir.path(), 10).value_or("x"), "") << "a folder opens but reads nothing";
}

// ---- rotated_logs and the stamp ---------------------------------------------------

TEST(RotatedLogs, MatchesPrefixAndSuffixOnly) {
  TempDir dir;
  // "notes" matches because the part between prefix and suffix need not be a stamp. The others
  // fail on the missing hyphen, on letter case, on the prefix, or on the byte FF, which is not
  // valid UTF-8.
  for (const char* n : {"quillmar-parts-20240101-000000.log", "quillmar-parts-notes.log", "quillmar-parts.log",
                        "Quillmar-parts-x.log", "quillmar-parts-x.LOG", "panic.log", "quillmar-parts-\xff.log"}) {
    dir.write(n, "x");
  }
  // The entry's type is not looked at, so a folder with a fitting name is listed too.
  fs::create_directory(dir / "quillmar-parts-dir.log");
  auto found = rotated_logs(dir.path());
  ASSERT_TRUE(found);
  std::set<std::string> got;
  for (const auto& p : *found) got.insert(p.filename().string());
  EXPECT_EQ(got, (std::set<std::string>{"quillmar-parts-20240101-000000.log", "quillmar-parts-notes.log",
                                        "quillmar-parts-dir.log"}));
  EXPECT_FALSE(rotated_logs(dir / "missing"));
}

TEST(RotationStamp, UtcFifteenCharacters) {
  EXPECT_EQ(rotation_stamp(1700000000), "20231114-221320");
  EXPECT_EQ(rotation_stamp(0), "19700101-000000");
  // One second earlier is 9999-12-31 23:59:59, the last time that still has a stamp.
  EXPECT_FALSE(rotation_stamp(253402300800));  // year 10000
}

// ---- tidy_log_folder ----------------------------------------------------------

TEST(TidyLogFolder, RotatesAndKeepsFiveNewest) {
  TempDir dir;
  // Eight stamped logs; the oldest stamp gets the newest file time, which
  // must not save it: names decide.
  const char* stamped[] = {"20240101-000000", "20240102-000000", "20240103-000000", "20240104-000000",
                           "20240105-000000", "20240106-000000", "20240107-000000", "20240108-000000"};
  for (const char* s : stamped) dir.write("quillmar-parts-" + std::string(s) + ".log", s);
  set_mtime(dir / "quillmar-parts-20240101-000000.log", 1900000000);
  dir.write("quillmar-parts-notes.log", "notes");
  dir.write("quillmar-parts.log", "current run");
  set_mtime(dir / "quillmar-parts.log", 1700000000);  // 20231114-221320
  dir.write("Quillmar Parts.log", "legacy");
  dir.write("other.txt", "kept");

  tidy_log_folder(dir.path());

  // Nine rotated candidates: the moved log sorts first (2023) and the notes
  // file last, so the moved log and the four oldest stamps go.
  EXPECT_EQ(names(dir.path()),
            (std::set<std::string>{"quillmar-parts-20240105-000000.log", "quillmar-parts-20240106-000000.log",
                                   "quillmar-parts-20240107-000000.log", "quillmar-parts-20240108-000000.log",
                                   "quillmar-parts-notes.log", "other.txt"}));
}

// The counterpart of the case above: the moved log gets the greatest of nine names, so the days 01
// to 04 are deleted and it stays.
TEST(TidyLogFolder, MovedLogSurvivesWhenNewest) {
  TempDir dir;
  for (int day = 1; day <= 8; ++day) {
    // The single digit completes an eight-digit date, 20230101 to 20230108.
    dir.write("quillmar-parts-2023010" + std::to_string(day) + "-000000.log", "old");
  }
  dir.write("quillmar-parts.log", "previous run\n");
  set_mtime(dir / "quillmar-parts.log", 1700000000);

  tidy_log_folder(dir.path());

  EXPECT_EQ(names(dir.path()),
            (std::set<std::string>{"quillmar-parts-20230105-000000.log", "quillmar-parts-20230106-000000.log",
                                   "quillmar-parts-20230107-000000.log", "quillmar-parts-20230108-000000.log",
                                   "quillmar-parts-20231114-221320.log"}));
  EXPECT_EQ(read_file(dir / "quillmar-parts-20231114-221320.log"), "previous run\n");
}

// The file time gives the moved log exactly the name that is already taken, and rename replaces
// the existing file.
TEST(TidyLogFolder, ExistingRotatedNameIsReplaced) {
  TempDir dir;
  dir.write("quillmar-parts-20231114-221320.log", "older");
  dir.write("quillmar-parts.log", "newer");
  set_mtime(dir / "quillmar-parts.log", 1700000000);
  tidy_log_folder(dir.path());
  EXPECT_EQ(read_file(dir / "quillmar-parts-20231114-221320.log"), "newer");
  EXPECT_FALSE(fs::exists(dir / "quillmar-parts.log"));
}

// Each step of the upkeep must cope with its file being absent, and none may create one.
TEST(TidyLogFolder, EmptyFolderStaysEmpty) {
  TempDir dir;
  tidy_log_folder(dir.path());
  EXPECT_TRUE(names(dir.path()).empty());
}

struct TrimCase {
  const char* name;
  std::string content;
  std::string expected;  // empty: unchanged
};

class PanicLogTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(PanicLogTrim, CutsBackOnlyWhenOverTheLimit) {
  TempDir dir;
  dir.write("panic.log", GetParam().content);
  tidy_log_folder(dir.path());
  const std::string after = read_file(dir / "panic.log");
  // An empty `expected` is the marker for "unchanged", so a case in this table cannot ask for an
  // emptied file.
  if (GetParam().expected.empty()) {
    EXPECT_EQ(after, GetParam().content);
  } else {
    EXPECT_EQ(after, GetParam().expected);
  }
  // Also shows that the temporary file used for the replacement is gone and that panic.log was not
  // rotated.
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"panic.log"});
}

// The alphabet repeats every 26 bytes, so a tail cut one byte too early or too late differs from
// the expected text.
std::string pattern(std::size_t n) {
  std::string s(n, 'a');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// A multi-byte character that the 65,536-byte cut splits: its last two bytes
// open the tail.
std::string with_euro_at_cut() {
  // The parts are 196,608 + 3 + 65,534 = 262,145 bytes, one over the limit. The tail starts at
  // offset 196,609, one byte past the lead E2, and so opens with 82 AC.
  std::string s = pattern(262'145 - 65'536 - 1) + "\xE2\x82\xAC" + pattern(65'536 - 2);
  return s;
}

// 262,144 bytes is still within the limit and one more triggers the cut. In CutInsideCharacter the
// two stray bytes grow to six, so the trimmed file has 65,540 bytes. In CutAtCharacterStart the
// three-byte character and 65,533 letters fill the 65,536 exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, PanicLogTrim,
    ::testing::Values(TrimCase{"ExactlyAtLimit", pattern(262'144), ""},
                      TrimCase{"OneOver", pattern(262'145), pattern(262'145).substr(262'145 - 65'536)},
                      TrimCase{"CutInsideCharacter", with_euro_at_cut(), R + R + pattern(65'536 - 2)},
                      TrimCase{"CutAtCharacterStart", pattern(262'145 - 65'536) + "\xE2\x82\xAC" + pattern(65'533),
                               "\xE2\x82\xAC" + pattern(65'533)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::logging
