#pragma once

// The updater plugin: "updater.check" asks the release server for a newer
// release and keeps it; "updater.install" downloads, verifies and installs
// the kept release, sending its progress to the page as "update-progress"
// events. Both run on task threads; the answers and events reach the page
// in the order they were sent.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

#include "app/lib/shell/host_window.h"
#include "app/update/updater.h"

namespace qm::shell {

class UpdaterPlugin {
 public:
  explicit UpdaterPlugin(update::UpdaterSettings settings) : settings_(std::move(settings)) {}

  // Answers null (nothing newer) or the release's handle (update_handle.h);
  // fails with the check's message.
  void check(HostWindow& host, Responder respond);

  // Installs the release the last check offered. Fails with "no update is
  // available" without one, "an update is already being installed" while
  // another install runs, or the download's or installation's message.
  void install(HostWindow& host, Responder respond);

 private:
  const update::UpdaterSettings settings_;
  std::mutex mu_;                                   // guards pending_
  std::optional<update::ReleaseRecord> pending_;
  std::atomic<bool> installing_{false};
  std::atomic<bool> said_no_updates_{false};
  std::atomic<bool> swept_leftovers_{false};
};

}  // namespace qm::shell
