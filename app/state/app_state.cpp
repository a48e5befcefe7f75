// Placeholder until the configuration file and library opening land.
#include "app/state/app_state.h"

namespace qm {

std::unique_ptr<AppState> AppState::load() { return std::make_unique<AppState>(); }

}  // namespace qm
