// Main-loop hand-off (see main_thread.h).
#include "app/lib/shell/main_thread.h"

#include <glib.h>

namespace qm::shell {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> work) {
  // An idle source always runs on the thread iterating the default context,
  // unlike g_main_context_invoke, which may run the work on the calling
  // thread when the loop happens not to own the context at that moment.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), destroy);
}

}  // namespace qm::shell
