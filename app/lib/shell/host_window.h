#pragma once

// The one window: a GTK window holding the web view that shows the embedded
// page from the quillmar://app/ origin, the bridge between the page and the
// dispatcher, and the events sent to the page.
//
// Everything here runs on the main thread, except emit() and the replies
// handed in from worker threads, which are queued to the main loop.
//
// The page is kept on its origin: frames never navigate elsewhere, no new
// window is ever opened (a "_blank" link to http, https, mailto or tel goes
// to the system's default handler), and messages are answered only while the
// view shows the page's origin.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/lib/app_context.h"

namespace qm {
class Dispatcher;
class TaskPool;
}  // namespace qm

namespace qm::shell {

class UpdaterPlugin;

// Answers one bridge message; callable once, from any thread.
using Responder = std::function<void(Result<Json>)>;

class HostWindow {
 public:
  struct Options {
    // Development builds only: let WebKitWebDriver drive this window.
    bool automation = false;
    // The command line the process was started with and the executable's
    // path as it was at start (an update replaces the file), for a restart.
    std::vector<std::string> argv;
    std::string program;
    // The release server the updater asks (Endpoints::release_base).
    std::string release_base;
  };

  HostWindow(const AppContext& context, Dispatcher& dispatcher, TaskPool& tasks, Options options);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // Creates the window and starts loading the page. Main thread, once.
  void create();

  // Sends an event to the page: window.__quillmar_event(name, payload).
  // Any thread; never waits.
  void emit(const std::string& name, const Json& payload);

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const AppContext& context() const { return context_; }
  TaskPool& tasks() { return tasks_; }
  const Options& options() const { return options_; }
  UpdaterPlugin& updater() { return *updater_; }

  // Ends the event loop by closing the window.
  void close();

  // Signal handlers (static trampolines in the .cpp).
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void handle_scheme_request(WebKitURISchemeRequest* request);
  bool handle_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void handle_page_crash(int reason);

 private:
  const AppContext& context_;
  Dispatcher& dispatcher_;
  TaskPool& tasks_;
  Options options_;
  std::unique_ptr<UpdaterPlugin> updater_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
  int reloads_ = 0;
};

}  // namespace qm::shell
