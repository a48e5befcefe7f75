#pragma once

// Lowering the calling thread's share of the machine, for long background
// work that must give way to what the user waits for.

namespace qm::platform {

// The calling thread gets the lowest CPU priority (nice 19) and the idle
// disk class: it runs when nothing else wants the processor or the disk.
// It cannot be raised again by an ordinary user, so only a thread of its
// own calls it. Failures are ignored (the work runs as before).
void lower_this_thread_priority();

}  // namespace qm::platform
