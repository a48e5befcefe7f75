#pragma once

// The framework plugins the page calls directly: the folder dialog, the link
// opener, the restart, the updater (updater_plugin.h), and, in development
// builds, test hooks. Main thread.

#include <string>

#include "app/common/json.h"
#include "app/lib/shell/host_window.h"

namespace qm::shell {

// Runs plugin `name` with `args` (as read by read_json_text) and answers
// through `respond`, now or later. A name the window is not allowed to call
// is refused with "plugin {name} is not allowed".
void run_plugin(HostWindow& host, const std::string& name, const Json& args, Responder respond);

}  // namespace qm::shell
