// The updater plugin (see updater_plugin.h).
#include "app/lib/shell/updater_plugin.h"

#include "app/common/executor.h"
#include "app/logging/log.h"
#include "app/update/update_handle.h"
#include "app/update/update_leftovers.h"

namespace qm::shell {
namespace {

constexpr std::string_view kTarget = logging::kUpdater;

}  // namespace

void UpdaterPlugin::check(HostWindow& host, Responder respond) {
  host.tasks().spawn([this, respond] {
    logging::Span span("updater_check");
    // The page checks at every start: the first check of a run sweeps what
    // killed updates of earlier runs left beside the programs.
    if (!swept_leftovers_.exchange(true) && !settings_.install_dir.empty()) {
      const auto removed = update::remove_update_leftovers(settings_.install_dir);
      if (!removed.empty())
        logging::info(kTarget, "removed update leftovers", {logging::display("files", removed.size())});
    }
    auto found = update::check_for_update(settings_);
    if (!found) {
      // A build without a key cannot offer updates; the page asks at every
      // start, so say so once, as information rather than a failure.
      if (settings_.public_key.empty()) {
        if (!said_no_updates_.exchange(true)) logging::info(kTarget, "this build offers no updates");
      } else {
        logging::error(kTarget, "update check failed", {logging::text("error", found.error().message)});
      }
      respond(found.error());
      return;
    }
    std::lock_guard lock(mu_);
    pending_ = *found;
    if (!pending_) {
      respond(Json(nullptr));
      return;
    }
    logging::info(kTarget, "update offered", {logging::text("version", pending_->version)});
    respond(JsonCodec<update::UpdateHandle>::write(update::update_handle(*pending_, settings_.current_version)));
  });
}

void UpdaterPlugin::install(HostWindow& host, Responder respond) {
  std::optional<update::ReleaseRecord> release;
  {
    std::lock_guard lock(mu_);
    release = pending_;
  }
  if (!release) {
    respond(fail("no update is available"));
    return;
  }
  if (installing_.exchange(true)) {
    respond(fail("an update is already being installed"));
    return;
  }
  host.tasks().spawn([this, &host, respond, release = std::move(*release)] {
    logging::Span span("updater_install", {logging::text("version", release.version)});
    Status installed = update::download_and_install(settings_, release, [&host](const update::DownloadEvent& event) {
      host.emit(std::string(update::kUpdateProgressEvent), update::download_event_json(event));
    });
    installing_ = false;
    if (!installed) {
      logging::error(kTarget, "update failed", {logging::text("error", installed.error().message)});
      respond(installed.error());
      return;
    }
    logging::info(kTarget, "update installed", {logging::text("version", release.version)});
    respond(Json(nullptr));
  });
}

}  // namespace qm::shell
