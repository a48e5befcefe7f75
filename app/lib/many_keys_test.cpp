// Objects with very many keys, at each reader's size cap and at the bound on
// an object's members: a part detail of attributes, a config.json of unknown
// keys, a command whose arguments and configuration carry unknown keys.
// Each is read (or refused past the bound) well within a second, and
// nothing is lost on the way: every key is read, the later of two equal keys
// wins where keys may repeat, and a known key given twice far apart is still
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "app/common/limits.h"
#include "app/download/part_detail.h"
#include "app/lib/bridge_protocol.h"
#include "app/state/config_file.h"
#include "tests/support/dispatch.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/time_bound.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBound = limits::kMaxJsonObjectMembers;

// `open`, then `"<prefix><i>":<value>` members until the text is about to
// pass `bytes` less room for `close` or holds `most` members, then `close`;
// `count` gets the number of members written.
std::string object_of_size(std::uint64_t bytes, const std::string& open, const std::string& prefix,
                           const std::string& value, const std::string& close, std::size_t& count,
                           std::size_t most = std::numeric_limits<std::size_t>::max()) {
  std::string text = open;
  text.reserve(bytes);
  count = 0;
  while (count < most) {
    std::string member = (count == 0 ? "\"" : ",\"") + prefix + std::to_string(count) + "\":" + value;
    if (text.size() + member.size() + close.size() > bytes) break;
    text += member;
    ++count;
  }
  return text + close;
}

// A text value that makes `members` members fill about `bytes`.
std::string value_filling(std::uint64_t bytes, std::size_t members) {
  return "\"" + std::string(bytes / members - 12, 'v') + "\"";
}

struct ManyKeys {
  const char* name;
  // The text, and how many members its largest object holds.
  std::function<std::string(std::size_t& count)> text;
  // Reads the text and checks what came out.
  std::function<void(const std::string& text, std::size_t count)> read;
};

void PrintTo(const ManyKeys& c, std::ostream* os) { *os << c.name; }

// A bridge message invoking save_app_config: `args_members` unknown
// arguments beside the configuration, which holds `config_members` unknown
// keys beside its own.
std::string save_message(std::size_t args_members, std::size_t config_members, std::size_t& count) {
  std::size_t in_config = 0;
  const std::string config = object_of_size(100'000'000, R"({"installed_libraries":[],)", "c", "0",
                                            R"(,"kicad_path":"/opt/kicad"})", in_config, config_members);
  std::string text = object_of_size(100'000'000, R"({"kind":"invoke","cmd":"save_app_config","args":{)", "k", "0",
                                    R"(,"config":)" + config + "}}", count, args_members);
  count = std::max(count + 1, in_config + 2);
  return text;
}

// Runs a bridge message's command over a fresh state: the saved record's
// kicad_path, or the failure's message.
std::string saved_kicad_path(const std::string& text) {
  testing_support::ScratchDataHome data_home;
  auto state = AppState::build(AppConfig{}, [](const std::filesystem::path&) -> Result<std::shared_ptr<PartsDb>> {
    return fail("not opened here");
  });
  auto message = parse_bridge_message(text);
  if (!message) return message.error().message;
  auto saved = testing_support::dispatch(*state, message->name, std::move(message->args));
  if (!saved) return saved.error().message;
  auto config = testing_support::dispatch(*state, "get_app_config");
  if (!config) return config.error().message;
  return (*config)["kicad_path"].get<std::string>();
}

const ManyKeys kCases[] = {
    {"PartDetailAttributesAtTheBound",
     [](std::size_t& count) {
       // The first attribute comes again last: the later value wins.
       return object_of_size(limits::kMaxPartDetailBytes, R"({"attributes":{)", "a",
                             value_filling(limits::kMaxPartDetailBytes, kBound), R"(,"a0":"last"},"has_model":true})",
                             count, kBound);
     },
     [](const std::string& text, std::size_t count) {
       auto detail = decode_part_detail(text);
       ASSERT_TRUE(detail) << detail.error().message;
       EXPECT_EQ(detail->attributes.size(), count);
       EXPECT_EQ(detail->attributes["a0"], "last");
       EXPECT_EQ(detail->attributes.at("a" + std::to_string(count - 1)).size(), limits::kMaxPartDetailBytes / kBound - 12);
       EXPECT_TRUE(detail->has_model);
       const std::string page = encode_part_detail(*detail);
       EXPECT_NE(page.find("\"a" + std::to_string(count - 1) + "\":\"vvv"), std::string::npos);
     }},
    {"PartDetailTinyAttributesPastTheBound",
     [](std::size_t& count) {
       return object_of_size(limits::kMaxPartDetailBytes, R"({"attributes":{)", "a", R"("v")", "}}", count);
     },
     [](const std::string& text, std::size_t) {
       auto detail = decode_part_detail(text);
       ASSERT_FALSE(detail);
       EXPECT_EQ(detail.error().message, "an object has more than 10000 members");
     }},
    {"PartDetailKnownMemberTwiceFarApart",
     [](std::size_t& count) {
       return object_of_size(limits::kMaxPartDetailBytes, R"({"has_model":true,)", "x",
                             value_filling(limits::kMaxPartDetailBytes, kBound), R"(,"has_model":false})", count,
                             kBound - 1);
     },
     [](const std::string& text, std::size_t) {
       auto detail = decode_part_detail(text);
       ASSERT_FALSE(detail);
       EXPECT_EQ(detail.error().message, "duplicate field `has_model`");
     }},
    {"ConfigFileUnknownKeys",
     [](std::size_t& count) {
       return object_of_size(limits::kMaxConfigFileBytes, R"({"installed_libraries":["jlc"],)", "k", "0",
                             R"(,"auto_update_app":true})", count);
     },
     [](const std::string& text, std::size_t) {
       auto config = decode_config_file(text);
       ASSERT_TRUE(config) << config.error().message;
       EXPECT_EQ(config->installed_libraries, std::vector<std::string>{"jlc"});
       EXPECT_TRUE(config->auto_update_app);
     }},
    {"ConfigFileLibraryVersions",
     [](std::size_t& count) {
       return object_of_size(limits::kMaxConfigFileBytes, R"({"installed_libraries":[],"library_versions":{)", "k",
                             R"("1")", R"(,"k0":"2"}})", count);
     },
     [](const std::string& text, std::size_t count) {
       auto config = decode_config_file(text);
       ASSERT_TRUE(config) << config.error().message;
       EXPECT_EQ(config->library_versions.size(), count);
       EXPECT_EQ(config->library_versions["k0"], "2");
     }},
    {"ConfigFileKnownKeyTwiceFarApart",
     [](std::size_t& count) {
       return object_of_size(limits::kMaxConfigFileBytes, R"({"installed_libraries":[],)", "k", "0",
                             R"(,"installed_libraries":[]})", count);
     },
     [](const std::string& text, std::size_t) {
       auto config = decode_config_file(text);
       ASSERT_FALSE(config);
       EXPECT_EQ(config.error().message, "duplicate field `installed_libraries`");
     }},
    {"CommandArgumentsAtTheBound",
     [](std::size_t& count) { return save_message(kBound - 1, kBound - 2, count); },
     [](const std::string& text, std::size_t) { EXPECT_EQ(saved_kicad_path(text), "/opt/kicad"); }},
    {"CommandArgumentsPastTheBound",
     // Twice the keys of the slowest message seen.
     [](std::size_t& count) { return save_message(200'000, 2, count); },
     [](const std::string& text, std::size_t) {
       EXPECT_EQ(saved_kicad_path(text), "malformed bridge message: an object has more than 10000 members");
     }},
};

class ReadingManyKeys : public ::testing::TestWithParam<ManyKeys> {};

TEST_P(ReadingManyKeys, TakesTimeInProportionToTheText) {
  std::size_t count = 0;
  const std::string text = GetParam().text(count);
  ASSERT_GE(count, kBound - 1);
  testing_support::expect_within(1s, [&] { GetParam().read(text, count); });
}

INSTANTIATE_TEST_SUITE_P(AtTheCaps, ReadingManyKeys, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
