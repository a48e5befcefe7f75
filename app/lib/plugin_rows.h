#pragma once

// The plugin rows: every framework plugin call the page may make (the folder
// dialog, the link opener, the restart, the updater), with its arguments in
// reading order and their kinds. This is the one place a plugin's name and
// argument keys are spelled; the window's bodies (shell/plugins.cpp) read
// their arguments through keys checked against these rows while compiling
// (shell/plugin_call.h), and the exported table carries them to the page.

#include "app/lib/command_table.h"

namespace qm::plugin_rows {

inline constexpr PluginInfo kRows[] = {
    {"dialog.open",
     {{"directory", ArgKind::boolean}, {"multiple", ArgKind::boolean}, {"title", ArgKind::optional_text},
      {"defaultPath", ArgKind::optional_text}}},
    {"opener.openUrl", {{"url", ArgKind::text}}},
    {"process.relaunch", {}},
    {"updater.check", {}},
    {"updater.install", {}},
};

}  // namespace qm::plugin_rows
