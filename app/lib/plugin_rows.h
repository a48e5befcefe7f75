#pragma once

// The plugin rows: every framework plugin call the page may make (the folder
// dialog, the link opener, the restart, the updater), with its arguments in
// reading order and their kinds, and what it answers (the page types its
// answer from the row). This is the one place a plugin's name and
// argument keys are spelled; the window's bodies (shell/plugins.cpp) read
// their arguments through keys checked against these rows while compiling
// (shell/plugin_call.h), and the exported table carries them to the page.

#include <optional>

#include "app/common/json_fields.h"
#include "app/common/page_type.h"
#include "app/lib/command_table.h"
#include "app/update/update_handle.h"

namespace qm::plugin_rows {

inline constexpr PluginInfo kRows[] = {
    // The chosen path, a list of them with "multiple", or null when the
    // dialog was cancelled: any value, which the page reads itself.
    {"dialog.open",
     {{"directory", ArgKind::boolean}, {"multiple", ArgKind::boolean}, {"title", ArgKind::optional_text},
      {"defaultPath", ArgKind::optional_text}},
     &kPageUnknown},
    {"opener.openUrl", {{"url", ArgKind::text}}, &kPageNull},
    {"process.relaunch", {}, &kPageNull},
    {"updater.check", {}, page_type_of<std::optional<update::UpdateHandle>>},
    {"updater.install", {}, &kPageNull},
};

}  // namespace qm::plugin_rows
