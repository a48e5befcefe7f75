// The kept file of derived search data read back: the same data as was
// written; refused, never read into data, when it was made for another
// library file, and when any byte is changed or it is cut anywhere (every
// such file tried over the whole file, so a length or count that runs past
// its section can never make the reader go astray), the parts' tokens'
// sections among them.
#include "app/db/derived_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/db/cached_answers.h"
#include "app/db/derived_search.h"
#include "app/db/token_sequences.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DerivedFile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = new std::shared_ptr<PartsDb>(testing_support::open_generated("0003", 800, 5));
    warm_up_library(**library_);
  }
  static void TearDownTestSuite() { delete library_; }

  const DerivedData& data() const { return (*library_)->derived()->data(); }
  LibraryIdentity identity() const { return *library_identity(testing_support::generated("0003", 800, 5).file); }

  // Writes the data and answers the file's bytes.
  std::string written() {
    EXPECT_TRUE(write_derived_file(file_, identity(), data()).ok());
    return bytes_of(file_);
  }
  ReadDerived read(const std::string& bytes) {
    testing_support::write_file(file_, bytes);
    return read_derived_file(file_, identity(), 1u << 30, pool_);
  }

  static std::shared_ptr<PartsDb>* library_;
  testing_support::TempDir dir_;
  fs::path file_ = dir_.path() / "lib.search";
  TaskPool pool_{"test-read"};
};

std::shared_ptr<PartsDb>* DerivedFile::library_ = nullptr;

TEST_F(DerivedFile, ReadsBackWhatWasWritten) {
  ASSERT_NE((*library_)->derived(), nullptr);
  const std::string bytes = written();
  EXPECT_FALSE(check_derived_file_header(file_, identity()));
  ReadDerived back = read(bytes);
  ASSERT_TRUE(back.data.has_value()) << back.refusal->reason;
  ASSERT_TRUE(write_derived_file(file_, identity(), *back.data).ok());
  EXPECT_TRUE(bytes_of(file_) == bytes);
}

TEST_F(DerivedFile, IsStaleForAnotherLibraryFile) {
  const std::string bytes = written();
  LibraryIdentity other = identity();
  other.modified_ns += 1;
  testing_support::write_file(file_, bytes);
  const auto refusal = check_derived_file_header(file_, other);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->problem, KeptFileProblem::stale);
  const ReadDerived read = read_derived_file(file_, other, 1u << 30, pool_);
  EXPECT_FALSE(read.data.has_value());
  EXPECT_EQ(read.refusal->reason, "made for another library file");
}

TEST_F(DerivedFile, IsRefusedLargerThanItsBound) {
  const std::string bytes = written();
  const ReadDerived read = read_derived_file(file_, identity(), bytes.size() - 1, pool_);
  EXPECT_FALSE(read.data.has_value());
  EXPECT_EQ(read.refusal->problem, KeptFileProblem::damaged);
}

TEST_F(DerivedFile, EveryChangedByteAndEveryCutIsRefused) {
  const std::string bytes = written();
  ASSERT_GT(bytes.size(), 1000u);
  // About 400 places spread over the file, the header's every byte among them.
  const std::size_t step = std::max<std::size_t>(1, bytes.size() / 400);
  for (std::size_t at = 0; at < bytes.size(); at += at < 128 ? 1 : step) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(read(changed).data.has_value()) << "byte " << at << " changed";
    EXPECT_FALSE(read(bytes.substr(0, at)).data.has_value()) << "cut to " << at << " bytes";
  }
}

// The parts' tokens are sections of their own, each held to its checksum
// as every other member: a byte changed inside any of them is refused,
// naming the section.
TEST_F(DerivedFile, AByteChangedInThePartsTokensIsRefused) {
  ASSERT_TRUE(has_token_sequences(data()));
  const std::string bytes = written();
  const auto raw = [](const auto& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
  };
  const std::pair<std::string, std::string> members[] = {
      {"token_bytes", data().token_bytes}, {"token_at", raw(data().token_at)}, {"word_token", raw(data().word_token)}};
  for (const auto& [name, member] : members) {
    ASSERT_GT(member.size(), 16u) << name;
    const std::size_t at = bytes.find(member);
    ASSERT_NE(at, std::string::npos) << name << " is written as its bytes";
    for (const std::size_t offset : {std::size_t{0}, member.size() / 2, member.size() - 1}) {
      std::string changed = bytes;
      changed[at + offset] = static_cast<char>(changed[at + offset] ^ 0x40);
      const ReadDerived back = read(changed);
      EXPECT_FALSE(back.data.has_value()) << name << " at " << offset;
      ASSERT_TRUE(back.refusal.has_value());
      EXPECT_EQ(back.refusal->reason, "section " + name + " is cut short or changed");
    }
  }
}

}  // namespace
}  // namespace qm
