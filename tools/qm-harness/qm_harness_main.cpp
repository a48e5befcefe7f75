// qm-harness: runs the page's commands through the real dispatcher against
// the real application state (loaded from the usual folders, so HOME and the
// XDG_* variables point it at test data), without a window.
//
//   qm-harness [--api-base URL] [--site-base URL] [--release-base URL] [--no-warm-up]
//
// Once the state has loaded it starts what the application starts then
// (start_up.h: the kept search data read, the libraries warmed with their
// derived search data, the thorough library check), so its answers are the
// application's; --no-warm-up starts none of it, and every search is then
// answered by the statements.
//
// Standard input: one JSON object per line, {"cmd": "<name>", "args": {...}}
// ("args" may be left out); blank lines are skipped. Standard output: one
// line per invocation, in order, {"ok": true, "value": ...} or
// {"ok": false, "error": "..."}; each invocation's answer (a task's too) is
// awaited before the next line is read. Standard error: events as
// {"event": "<name>", "payload": ...} lines, and the log, which would
// otherwise go to standard output.
//
// Like the application, it holds the data folder while it runs: with the
// application (or another harness) running on the same folder it waits a
// few seconds, then ends with status 1 and a message, touching nothing.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/auth/session_store.h"
#include "app/common/endpoints.h"
#include "app/common/executor.h"
#include "app/common/json_text.h"
#include "app/lib/bridge_protocol.h"
#include "app/lib/dispatcher.h"
#include "app/logging/log_setup.h"
#include "app/platform/instance_lock.h"
#include "app/state/app_state.h"
#include "app/state/config_file.h"
#include "app/state/start_up.h"

namespace {

constexpr const char* kUsage =
    "usage: qm-harness [--api-base URL] [--site-base URL] [--release-base URL] [--no-warm-up]\n";

struct Options {
  qm::Endpoints endpoints;
  bool warm_up = true;
};

std::mutex g_output_lock;
FILE* g_replies = nullptr;  // the real standard output
FILE* g_events = stderr;

void write_line(FILE* out, const std::string& line) {
  std::lock_guard lock(g_output_lock);
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

// The server addresses (the build's, each option replacing one) and the
// switches. None for a command line that is not the usage.
std::optional<Options> read_options(int argc, char** argv) {
  Options options;
  qm::Endpoints& endpoints = options.endpoints;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--no-warm-up") {
      options.warm_up = false;
      continue;
    }
    std::string* target = nullptr;
    if (name == "--api-base") target = &endpoints.api_base;
    if (name == "--site-base") target = &endpoints.site_base;
    if (name == "--release-base") target = &endpoints.release_base;
    if (!target || i + 1 >= argc) return std::nullopt;
    *target = argv[++i];
  }
  return options;
}

// One invocation's answer, waited for by the reading loop.
class Answer {
 public:
  void set(qm::Result<qm::Json> answer) {
    std::lock_guard lock(mu_);
    answer_.emplace(std::move(answer));
    done_.notify_all();
  }
  qm::Result<qm::Json> wait() {
    std::unique_lock lock(mu_);
    done_.wait(lock, [&] { return answer_.has_value(); });
    return std::move(*answer_);
  }

 private:
  std::mutex mu_;
  std::condition_variable done_;
  std::optional<qm::Result<qm::Json>> answer_;
};

qm::Result<qm::Json> run_line(qm::Dispatcher& dispatcher, const std::string& line) {
  auto doc = qm::read_json_text(line);
  if (!doc) return qm::fail("harness: the line is not JSON: " + doc.error().message);
  if (!doc->is_object() || !doc->contains("cmd") || !(*doc)["cmd"].is_string()) {
    return qm::fail("harness: the line needs a string \"cmd\"");
  }
  std::string name = (*doc)["cmd"].get<std::string>();
  qm::Json args = doc->contains("args") ? (*doc)["args"] : qm::Json();
  auto answer = std::make_shared<Answer>();
  if (!dispatcher.invoke(name, std::move(args), [answer](qm::Result<qm::Json> r) { answer->set(std::move(r)); })) {
    return qm::fail(qm::command_not_found_message(name));
  }
  return answer->wait();
}

}  // namespace

int main(int argc, char** argv) {
  // Replies get the real standard output to themselves; everything else that
  // writes to standard output (the log) goes to standard error instead.
  int replies_fd = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  g_replies = fdopen(replies_fd, "w");
  if (!g_replies) return 1;

  std::optional<Options> options = read_options(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  qm::logging::install_panic_hook();
  qm::logging::init();
  const std::filesystem::path data_dir = qm::app_data_dir();
  auto folder_lock = qm::platform::InstanceLock::acquire_within(data_dir, std::chrono::seconds(5));
  if (!folder_lock) {
    // Never run unlocked: beside another process each would save its own record.
    std::fprintf(stderr, "qm-harness: the data folder %s cannot be locked (%s)\n", data_dir.c_str(),
                 folder_lock.error().message.c_str());
    return 1;
  }
  if (!*folder_lock) {
    std::fprintf(stderr, "qm-harness: the data folder %s is in use by another process\n", data_dir.c_str());
    return 1;
  }
  std::unique_ptr<qm::AppState> state = qm::AppState::load(std::move(options->endpoints));
  state->session_store = qm::auth::desktop_session_store();
  std::vector<std::string> libraries;
  {
    std::lock_guard lock(state->config_lock);
    libraries = state->config.installed_libraries;
  }
  qm::logging::setup(libraries);

  qm::SerialQueue in_place("qm-commands");
  qm::TaskPool tasks("qm-task");
  qm::EventSink emit = [](const std::string& name, const qm::Json& payload) {
    qm::Json line = qm::Json::object();
    line["event"] = name;
    line["payload"] = payload;
    write_line(g_events, line.dump(-1, ' ', false, qm::Json::error_handler_t::replace));
  };
  qm::Dispatcher dispatcher(*state, emit, in_place, tasks);
  // As the window starts it once the log file is attached; never joined:
  // the harness ends without unwinding.
  std::optional<qm::LibraryStartUp> started;
  if (options->warm_up) started.emplace(*state);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    write_line(g_replies, qm::bridge_reply_text(run_line(dispatcher, line)));
  }
  std::fflush(nullptr);
  // Idle workers and the state need no orderly shutdown.
  std::_Exit(0);
}
