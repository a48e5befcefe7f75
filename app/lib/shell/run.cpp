// Start-up sequence (see run.h).
#include "app/lib/shell/run.h"

#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/auth/session_store.h"
#include "app/common/build_info.h"
#include "app/common/executor.h"
#include "app/lib/app_context.h"
#include "app/lib/dispatcher.h"
#include "app/lib/page_files.h"
#include "app/lib/shell/host_window.h"
#include "app/lib/shell/single_instance.h"
#include "app/logging/log.h"
#include "app/logging/log_setup.h"
#include "app/platform/page_painting.h"
#include "app/platform/page_webassembly.h"
#include "app/state/app_state.h"
#include "app/state/config_file.h"
#include "app/state/start_up.h"

namespace qm {
namespace {

constexpr const char* kAutomationSwitch = "--automation";

struct Startup {
  AppState* state;
  shell::HostWindow* host;
  std::optional<LibraryStartUp> libraries;  // started once the window is up
};

// The loop is ready: first the window, then the setup hook.
gboolean on_loop_ready(gpointer data) {
  auto* startup = static_cast<Startup*>(data);
  startup->host->create();
  std::vector<std::string> libraries;
  {
    std::lock_guard lock(startup->state->config_lock);
    libraries = startup->state->config.installed_libraries;
  }
  logging::setup(libraries);
  // Off the window's thread: the kept search data read, the libraries
  // warmed, then each read whole once at low priority, so that one damaged
  // beyond what its open showed is reported.
  startup->libraries.emplace(*startup->state);
  return G_SOURCE_REMOVE;
}

}  // namespace

int run(int argc, char** argv) {
  logging::install_panic_hook();
  // Log lines to a terminal that has gone away must not end the program:
  // a write to a closed pipe then fails instead of raising SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Before any thread or web view process starts: they inherit the setting.
  const bool cpu_painting = platform::paint_on_cpu_without_gpu();
  const bool wasm_up_front = platform::compile_webassembly_up_front();
  logging::init();
  if (cpu_painting) logging::info(logging::kRoot, "no GPU render node: the page is painted on the CPU");
  if (wasm_up_front) logging::info(logging::kRoot, "the page's WebAssembly is compiled up front");

  std::vector<std::string> command_line(argv, argv + argc);
  bool automation = false;
  if constexpr (build::kDevBuild) {
    for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], kAutomationSwitch) == 0;
  }

  g_set_prgname("quillmar-parts");
  g_set_application_name("Quillmar Parts");
  if (!gtk_init_check(&argc, &argv)) {
    logging::panic("the application cannot be run: the window system could not be opened (is DISPLAY set?)");
  }

  // Before the state is loaded: a second launch on this folder must not
  // read or write anything in it.
  const std::filesystem::path data_dir = app_data_dir();
  shell::hold_data_folder_or_exit(data_dir);

  std::unique_ptr<AppState> state = AppState::load(Endpoints{});  // the build's server addresses
  state->session_store = auth::desktop_session_store();

  // Bodies run off the window's thread: the ones that answer at once in
  // order on one serial thread, the tasks on the growing pool.
  SerialQueue in_place("qm-commands");
  TaskPool tasks("qm-task");
  shell::HostWindow* host_ptr = nullptr;
  EventSink emit = [&host_ptr](const std::string& name, const Json& payload) {
    if (host_ptr) host_ptr->emit(name, payload);
  };
  Dispatcher dispatcher(*state, emit, in_place, tasks);

  AppContext context = build_app_context(embedded_page_files());

  // Recorded now: once an update has replaced the file, /proc/self/exe names
  // a deleted one.
  std::error_code exe_error;
  std::string program = std::filesystem::read_symlink("/proc/self/exe", exe_error).string();
  shell::HostWindow host(context, dispatcher, tasks,
                         {automation, command_line, program, state->endpoints.release_base});
  host_ptr = &host;
  shell::serve_show_requests(data_dir, [&host] {
    if (host.window()) gtk_window_present(host.window());
  });
  Startup startup{state.get(), &host, std::nullopt};
  g_idle_add(on_loop_ready, &startup);
  gtk_main();

  // The window is closed. Tasks may still be waiting on the network; the
  // process ends without unwinding them, as it would on any other exit.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace qm
