// Hostile input on the way to the dispatcher: bridge messages nested far
// deeper than any stack could copy are refused with a clear message while
// they are read, and the deepest accepted arguments reach the argument
// reader without harm.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "app/common/executor.h"
#include "app/common/json_text.h"
#include "app/lib/bridge_protocol.h"
#include "app/lib/dispatcher.h"

namespace qm {
namespace {

std::string nested(std::size_t levels, std::string_view open, std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

std::string message_with_args(const std::string& args) {
  return R"({"kind":"invoke","cmd":"search_parts","args":)" + args + "}";
}

struct HostileCase {
  const char* name;
  std::string message;
};

class HostileBridgeMessages : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileBridgeMessages, AreRefusedWithTheNestingMessage) {
  auto message = parse_bridge_message(GetParam().message);
  ASSERT_FALSE(message.ok());
  EXPECT_EQ(message.error(), "malformed bridge message: the value is nested more than 512 levels deep");
}

// Each about 100 to 200 KB, 100,000 levels deep.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileBridgeMessages,
    testing::Values(HostileCase{"ArraysInTheArguments", message_with_args(nested(100000, "[", "]"))},
                    HostileCase{"ObjectsInTheArguments", message_with_args(nested(100000, R"({"a":)", "}"))},
                    HostileCase{"InASpecFilterList",
                                message_with_args(R"({"query":"x","specFilters":)" + nested(100000, "[", "]") + "}")},
                    HostileCase{"NeverClosed", message_with_args(std::string(100000, '['))},
                    HostileCase{"TheWholeMessage", nested(100000, "[", "]")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileArguments, TheDeepestAcceptedValueGetsTheReadersMessage) {
  // 512 levels in all: the arguments object, the list, and 510 more.
  const std::string args = R"({"query":"x","specFilters":)" + nested(510, "[", "]") + "}";
  auto message = parse_bridge_message(message_with_args(args));
  ASSERT_TRUE(message.ok()) << message.error();

  AppState state;
  SerialQueue in_place("test-serial");
  TaskPool tasks("test-task");
  Dispatcher dispatcher(state, [](const std::string&, const Json&) {}, in_place, tasks);
  std::promise<Result<Json>> answer;
  ASSERT_TRUE(dispatcher.invoke(message->name, std::move(message->args),
                                [&](Result<Json> r) { answer.set_value(std::move(r)); }));
  auto result = answer.get_future().get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "invalid args `specFilters` for command `search_parts`: invalid type: sequence, expected struct SpecFilter");
}

}  // namespace
}  // namespace qm
