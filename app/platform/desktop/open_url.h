#pragma once

// Opening a web address in the desktop's default browser (GIO's handler for
// its scheme), without waiting for the browser.

#include <string>

#include "app/common/result.h"

namespace qm::platform {

// Fails with GIO's text when no handler is configured or it cannot start.
Status open_url(const std::string& url);

}  // namespace qm::platform
