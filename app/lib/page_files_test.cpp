// Answering the window's requests from the embedded page files.
#include "app/lib/page_files.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Builds the text from the stated size, since response data need not end in a NUL.
std::string body(const PageResponse& r) { return std::string(reinterpret_cast<const char*>(r.data), r.size); }

TEST(PageFiles, ContentTypeByExtension) {
  // "/x.WASM" covers the lower-casing of extensions, and "/dir.d/file" a dot that belongs to a
  // folder.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-CO2xZzue.js", "text/javascript"},
      {"/a/b.mjs", "text/javascript"},
      {"/assets/2.eMv1nrWT.css", "text/css"},
      {"/_app/version.json", "application/json"},
      {"/assets/occt-import-js-abc.wasm", "application/wasm"},
      {"/x.WASM", "application/wasm"},
      {"/icon.svg", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/font.woff2", "font/woff2"},
      {"/noextension", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

const unsigned char kIndex[] = "<html>index</html>";
const unsigned char kScript[] = "console.log(1)";
// The leading NUL is part of the data, so the table below gives the length as 4; the text files
// use sizeof less one to leave out the terminator.
const unsigned char kWasm[] = "\0asm";
// Must stay sorted by path for the binary search: the space in "a b.js" (0x20) sorts before the p
// of "app.js".
const PageFile kFiles[] = {
    {"/assets/a b.js", kScript, sizeof kScript - 1},
    {"/assets/app.js", kScript, sizeof kScript - 1},
    {"/assets/reader.wasm", kWasm, 4},
    {"/index.html", kIndex, sizeof kIndex - 1},
};

TEST(PageFiles, ServesKnownPaths) {
  auto root = serve_page_path(kFiles, "/");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.content_type, "text/html");
  EXPECT_EQ(body(root), "<html>index</html>");
  // An empty path is answered like "/".
  EXPECT_EQ(serve_page_path(kFiles, "").status, 200);

  // Both the query and the fragment have to be dropped for this to match the table.
  auto wasm = serve_page_path(kFiles, "/assets/reader.wasm?v=3#x");
  EXPECT_EQ(wasm.status, 200);
  EXPECT_EQ(wasm.content_type, "application/wasm");
  EXPECT_EQ(wasm.size, 4u);

  EXPECT_EQ(serve_page_path(kFiles, "/assets/a%20b.js").status, 200);
}

TEST(PageFiles, UnknownPathsAre404) {
  // These land at different places in the search: "/missing.js" sorts past the last entry, while
  // "/assets/app.js.map" stops at "/assets/reader.wasm" and fails the equality test. "/INDEX.HTML"
  // shows that paths, unlike extensions, are matched by case.
  for (const char* path : {"/missing.js", "/assets/", "/assets", "/INDEX.HTML", "/index.html/", "/../index.html",
                           "/assets/app.js.map"}) {
    auto r = serve_page_path(kFiles, path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(body(r), "Not Found");
  }
}

TEST(PageFiles, EmbeddedTableIsSortedAndServesItsIndex) {
  auto files = embedded_page_files();
  ASSERT_FALSE(files.empty());
  // Strictly less, so a path listed twice fails as well as one out of order.
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1].path, files[i].path);
  for (const auto& f : files) {
    // Requests each file by its own table path, so a name holding "?", "#" or a percent escape
    // that decodes would fail here.
    auto r = serve_page_path(files, f.path);
    EXPECT_EQ(r.status, 200) << f.path;
    EXPECT_EQ(r.size, f.size) << f.path;
    EXPECT_NE(f.path.substr(f.path.size() - 4), ".map") << "source maps are not embedded";
  }
  auto index = serve_page_path(files, "/");
  // Stops the test on a 404, whose body would only make the search below fail less clearly.
  ASSERT_EQ(index.status, 200);
  EXPECT_NE(body(index).find("Quillmar Parts"), std::string::npos);
}

// Looks for the two names in the script's text; the script is not run.
TEST(PageFiles, BridgeScriptIsEmbedded) {
  auto script = embedded_bridge_script();
  EXPECT_NE(script.find("__quillmar"), std::string_view::npos);
  EXPECT_NE(script.find("messageHandlers.quillmar"), std::string_view::npos);
}

}  // namespace
}  // namespace qm
