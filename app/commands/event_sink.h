#pragma once

// How a command sends events (download progress) to the page without
// knowing about windows.

#include <functional>
#include <string>

#include "app/common/json.h"

namespace qm {

// Emits a named event with a JSON payload to every window. Safe to call from
// any thread; it never waits for the page.
using EventSink = std::function<void(const std::string& name, const Json& payload)>;

}  // namespace qm
