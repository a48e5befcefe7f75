#pragma once

// The end-to-end tests' hooks into the window. Development builds compile
// dev_hooks.cpp, which answers them; release builds compile
// dev_hooks_release.cpp, which has none:
//   "dev.blockTask"    {tag}             occupies a task worker until released
//   "dev.releaseTask"  {tag}             releases it
//   "dev.emit"         {event, payload}  sends an event through the real event path
//   "dev.answerDialog" {path}            the next "dialog.open" answers `path`
//                                        (a text, or null for a cancelled dialog)
//                                        at once, without showing a dialog
// Main thread.

#include <optional>
#include <string_view>

#include "app/common/json.h"
#include "app/lib/shell/host_window.h"

namespace qm::shell {

// Runs hook `name` when there is one, answering through `respond`; false,
// with `respond` untouched, when no hook has that name.
bool run_dev_hook(HostWindow& host, std::string_view name, const Json& args, Responder& respond);

// The answer "dev.answerDialog" left for the next folder dialog, taken once.
std::optional<Json> take_preset_dialog_answer();

}  // namespace qm::shell
