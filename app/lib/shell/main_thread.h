#pragma once

// Handing work to the window's event-loop thread from any thread, without
// waiting for it. GTK and WebKit are only ever touched on that thread.

#include <functional>

namespace qm::shell {

// Queues `work` to run on the main loop; returns at once.
void post_to_main(std::function<void()> work);

}  // namespace qm::shell
