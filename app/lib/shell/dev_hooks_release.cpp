// Release builds answer no test hook (see dev_hooks.h).
#include "app/lib/shell/dev_hooks.h"

namespace qm::shell {

bool run_dev_hook(HostWindow&, std::string_view, const Json&, Responder&) { return false; }

std::optional<Json> take_preset_dialog_answer() { return std::nullopt; }

}  // namespace qm::shell
