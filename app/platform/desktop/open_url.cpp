/*
 * Hands the address to GIO and, on failure, copies the error's message before freeing it, with a
 * fixed text as fallback.
 */
#include "app/platform/desktop/open_url.h"

#include <gio/gio.h>

namespace qm::platform {

Status open_url(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return ok_status();
  std::string message = error != nullptr && error->message != nullptr ? error->message : "failed to open the browser";
  if (error != nullptr) g_error_free(error);
  return fail(message);
}

}  // namespace qm::platform
