// Reading the site's user record from a session answer: members the record
// does not know, in the answer or in the user, are skipped whole.
#include "app/auth/auth_user.h"

#include <gtest/gtest.h>

#include <tuple>

#include "tests/support/skipped_members.h"

namespace qm::auth {
namespace {

// "@" marks where the skipped members go; what the answer reads, or the
// message that refuses it, must not change when they are there.
struct SkipFixture {
  const char* name;
  const char* body;
  const char* error;  // nullptr when it reads
};

void PrintTo(const SkipFixture& fixture, std::ostream* out) { *out << fixture.name; }

const SkipFixture kSkipFixtures[] = {
    {"Answer", R"({@,"user":{"id":"u1","email":"ada@example.com","name":"Ada","image":null}})", nullptr},
    {"AnswerLast", R"({"user":{"id":"u1","email":"e"},@})", nullptr},
    {"AnswerWithoutUser", R"({@,"session":{"user":{"id":"u1"}}})", nullptr},
    {"User", R"({"user":{@,"id":"u1","email":"e","image":"https://i/a.png"}})", nullptr},
    {"UserBetween", R"({"user":{"id":"u1",@,"email":"e"},"session":{"id":1,"expires":"x"}})", nullptr},
    {"KnownTwiceAcross", R"({"user":{"id":"a",@,"email":"e","id":"b"}})", "duplicate field `id`"},
    {"KnownTwiceThenMore", R"({"user":{"email":"e","email":"f",@,"id":"a"},"a":1,"b":2,"c":3,"d":4,"e":5})",
     "duplicate field `email`"},
    {"WrongType", R"({"user":{@,"id":"a","email":"e","name":null}})", "invalid type: null, expected a string"},
    {"Missing", R"({"user":{@,"email":"e"}})", "missing field `id`"},
};

class SessionAnswerSkipping : public ::testing::TestWithParam<std::tuple<SkipFixture, testing_support::SkippedMembers>> {};

TEST_P(SessionAnswerSkipping, SkippedMembersChangeNothing) {
  const auto& [fixture, members] = GetParam();
  testing_support::expect_members_skipped(read_session_answer, fixture.body,
                               fixture.error ? std::optional<std::string>(fixture.error) : std::nullopt, members.text);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SessionAnswerSkipping,
    ::testing::Combine(::testing::ValuesIn(kSkipFixtures),
                       ::testing::ValuesIn(testing_support::skipped_members({"user", "id", "email", "name", "image"}))),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

TEST(SessionAnswerSkipping, FixturesReadAsWritten) {
  auto user = read_session_answer(testing_support::without_members(kSkipFixtures[0].body));
  ASSERT_TRUE(user.ok() && user->has_value());
  EXPECT_EQ(**user, (AuthUser{"u1", "ada@example.com", "Ada", std::nullopt}));
  auto none = read_session_answer(testing_support::without_members(kSkipFixtures[2].body));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace qm::auth
