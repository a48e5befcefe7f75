// Holding the data folder and answering show requests on the GLib main loop.
#include "app/lib/shell/single_instance.h"

#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/common/utf8.h"
#include "app/logging/log.h"
#include "app/platform/instance_lock.h"

namespace qm::shell {
namespace {

using namespace std::chrono_literals;

// State shared by the lock, the request watch and the functions below. An empty `lock` means the
// folder is not held, and `source` 0 means no watch is installed. `folder` and `show` outlive a
// release, so that take_data_folder_back can restore both.
struct Held {
  std::filesystem::path folder;
  std::optional<platform::InstanceLock> lock;
  std::function<void()> show;
  guint source = 0;
};

Held& held() {
  static Held h;
  return h;
}

gboolean on_request(gint, GIOCondition, gpointer) {
  Held& h = held();
  if (h.lock && h.lock->answer_request() && h.show) h.show();
  return G_SOURCE_CONTINUE;
}

[[noreturn]] void end_as_running_elsewhere(const std::filesystem::path& folder) {
  std::fprintf(stderr, "Quillmar Parts is already running with the data folder %s\n", utf8::path_text(folder).c_str());
  // _Exit skips stdio's own flushing, so buffered output is written out first.
  std::fflush(nullptr);
  std::_Exit(1);
}

// Unlocked, a second copy could run on the folder beside this one and each
// save its own record over the other's: never run so.
[[noreturn]] void end_as_unlockable(const std::filesystem::path& folder, const std::string& why) {
  const std::string shown = utf8::path_text(folder);
  logging::error(logging::kState, "cannot lock the data folder",
                 {logging::display("path", shown), logging::display("error", why)});
  std::fprintf(stderr, "Quillmar Parts cannot start: its data folder %s cannot be locked against a second copy (%s)\n",
               shown.c_str(), why.c_str());
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

void hold_data_folder_or_exit(const std::filesystem::path& folder) {
  held().folder = folder;
  auto lock = platform::InstanceLock::try_acquire(folder);
  // A failed result means locking itself went wrong; a successful but empty one means another
  // process has the folder. Only the second is worth asking or waiting for.
  if (lock && !*lock) {
    if (platform::ask_holder_to_show(folder, 5s)) {
      std::fflush(nullptr);
      std::_Exit(0);
    }
    lock = platform::InstanceLock::acquire_within(folder, 5s);
  }
  if (!lock) end_as_unlockable(folder, lock.error().message);
  if (!*lock) end_as_running_elsewhere(folder);
  held().lock.emplace(std::move(**lock));
}

void serve_show_requests(const std::filesystem::path& folder, std::function<void()> show) {
  Held& h = held();
  if (!h.lock) return;
  auto fd = h.lock->listen_for_requests(folder);
  if (!fd) {
    logging::warn(logging::kState, "cannot listen for a second launch",
                  {logging::display("path", utf8::path_text(folder)), logging::display("error", fd.error().message)});
    return;
  }
  // Stored only once listening works, so after a failure here a later take-back has no new
  // callback to serve.
  h.show = std::move(show);
  // A repeated call replaces the earlier watch, so two never run side by side.
  if (h.source) g_source_remove(h.source);
  h.source = g_unix_fd_add(*fd, G_IO_IN, on_request, nullptr);
}

void let_go_of_data_folder() {
  Held& h = held();
  // The watched descriptor came from the lock, so the watch goes before the lock does.
  if (h.source) g_source_remove(h.source);
  h.source = 0;
  h.lock.reset();
}

void take_data_folder_back() {
  Held& h = held();
  if (h.lock || h.folder.empty()) return;
  // This may not return: if another process has taken the folder meanwhile, this one can end here.
  hold_data_folder_or_exit(h.folder);
  // `show` is passed by value, so the callee moves from a copy and not from the field it assigns.
  if (h.show) serve_show_requests(h.folder, h.show);
}

}  // namespace qm::shell
