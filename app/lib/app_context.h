#pragma once

// The application configuration the window is built from: names and version,
// the one window, the plugin calls the page may make, and the page files.
// Built once at start-up on a thread of its own and never changed.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/lib/page_files.h"

namespace qm {

struct WindowDefinition {
  std::string label = "main";
  std::string title = "Quillmar Parts";
  std::string start_uri;  // the page's index.html
  int width = 1200;
  int height = 800;
  int min_width = 800;
  int min_height = 600;
  bool resizable = true;
};

struct AppContext {
  std::string product_name = "Quillmar Parts";
  std::string version;
  std::string identifier;
  std::string package_name = "quillmar-parts";
  std::vector<WindowDefinition> windows;
  // The plugin calls the page may make; any other is refused.
  std::vector<std::string> allowed_plugins;
  std::span<const PageFile> page_files;
};

// Builds the configuration around the given page files. Does not fail.
AppContext app_context(std::span<const PageFile> page_files);

// Runs app_context on a thread with an 8 MiB stack and waits for it. When the
// thread cannot be created this panics with "unable to create thread with
// 8MiB stack: " and the system error.
AppContext build_app_context(std::span<const PageFile> page_files);

// Whether `name` is one of the context's allowed plugin calls.
bool plugin_allowed(const AppContext& context, std::string_view name);

}  // namespace qm
