// The application configuration and its build thread (see app_context.h).
#include "app/lib/app_context.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "app/common/build_info.h"
#include "app/lib/bridge_protocol.h"
#include "app/lib/command_table.h"
#include "app/logging/log_setup.h"

namespace qm {
namespace {

// The panic text in build_app_context states this size as 8MiB, so change both together.
constexpr std::size_t kConfigThreadStackBytes = 8 * 1024 * 1024;
// Linux takes at most 15 characters for a thread name; this one has 14.
constexpr const char* kConfigThreadName = "qm-app-context";

// Carries the input and the result through the single pointer a pthread gets. It lives on the
// stack of build_app_context, which must therefore join the thread before returning.
struct ConfigJob {
  std::span<const PageFile> files;
  AppContext result;
};

void* config_thread_main(void* arg) {
  pthread_setname_np(pthread_self(), kConfigThreadName);
  auto* job = static_cast<ConfigJob*>(arg);
  job->result = app_context(job->files);
  return nullptr;
}

// On Linux, code 11 gives: Os { code: 11, message: "Resource temporarily unavailable" }.
std::string os_error_debug(int code) {
  return "Os { code: " + std::to_string(code) + ", message: \"" + std::strerror(code) + "\" }";
}

}  // namespace

AppContext app_context(std::span<const PageFile> page_files) {
  AppContext context;
  context.version = build::kAppVersion;
  context.identifier = build::kAppIdentifier;
  WindowDefinition main;
  main.start_uri = std::string(kPageStartUri);
  context.windows.push_back(main);
  for (const PluginInfo& plugin : plugin_table()) context.allowed_plugins.emplace_back(plugin.name);
  context.page_files = page_files;
  return context;
}

AppContext build_app_context(std::span<const PageFile> page_files) {
  ConfigJob job{page_files, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStackBytes);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, config_thread_main, &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error code instead of setting errno, so rc is what gets reported.
  if (rc != 0) logging::panic("unable to create thread with 8MiB stack: " + os_error_debug(rc));
  // The result may be read only after the join, which guarantees that the thread has finished
  // writing it.
  pthread_join(thread, nullptr);
  // A member of a local is not moved implicitly on return, hence the explicit move.
  return std::move(job.result);
}

bool plugin_allowed(const AppContext& context, std::string_view name) {
  return std::find(context.allowed_plugins.begin(), context.allowed_plugins.end(), name) !=
         context.allowed_plugins.end();
}

}  // namespace qm
