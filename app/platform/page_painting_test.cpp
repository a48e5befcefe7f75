// Whether the web view is asked to paint on the CPU, on fake /dev/dri folders.
#include "app/platform/page_painting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using testing_support::ScopedEnv;

struct PaintingCase {
  const char* name;
  bool folder;                     // whether the fake /dev/dri exists
  std::vector<std::string> nodes;  // the entries in it
  const char* before;              // the variable before the call; nullptr: unset
  bool asked;                      // the call sets the variable
  const char* after;
};

void PrintTo(const PaintingCase& c, std::ostream* out) { *out << c.name; }

class PagePainting : public ::testing::TestWithParam<PaintingCase> {};

TEST_P(PagePainting, OnTheCpuOnlyWithoutAGpuAndWhenTheUserLeftItOpen) {
  const auto& c = GetParam();
  testing_support::TempDir root;
  const std::filesystem::path dri = root.path() / "dri";
  if (c.folder) {
    std::filesystem::create_directory(dri);
    for (const auto& node : c.nodes) testing_support::write_file(dri / node, "");
  }
  ScopedEnv env(std::map<std::string, const char*>{{kCpuPaintingVariable, c.before}});
  EXPECT_EQ(paint_on_cpu_without_gpu(dri), c.asked);
  const char* now = std::getenv(kCpuPaintingVariable);
  if (c.after) {
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now, c.after);
  } else {
    EXPECT_EQ(now, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PagePainting,
    ::testing::Values(
        PaintingCase{"NoDriFolder", false, {}, nullptr, true, "1"},
        PaintingCase{"EmptyFolder", true, {}, nullptr, true, "1"},
        // A display-only device (simpledrm, a virtual screen) has a card node and no render node.
        PaintingCase{"CardWithoutRenderNode", true, {"card0", "by-path"}, nullptr, true, "1"},
        PaintingCase{"RenderNode", true, {"card0", "renderD128"}, nullptr, false, nullptr},
        PaintingCase{"UserAskedForTheGpu", false, {}, "0", false, "0"},
        PaintingCase{"UserAskedForTheCpu", true, {"renderD128"}, "1", false, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::platform
