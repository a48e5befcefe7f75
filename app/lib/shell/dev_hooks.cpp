// The end-to-end tests' hooks, compiled into development builds only (see
// dev_hooks.h). Their rows are read as the page's plugin rows are, but they
// are not part of the exported table: the page never calls them.
#include "app/lib/shell/dev_hooks.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "app/common/executor.h"
#include "app/lib/shell/plugin_call.h"

namespace qm::shell {
namespace {

constexpr PluginInfo kDevHookRows[] = {
    {"dev.blockTask", {{"tag", ArgKind::text}}, &kPageUnknown},
    {"dev.releaseTask", {{"tag", ArgKind::text}}, &kPageUnknown},
    {"dev.emit", {{"event", ArgKind::text}}, &kPageUnknown},
    {"dev.answerDialog", {{"path", ArgKind::optional_text}}, &kPageUnknown},
};

template <CommandName Name>
using DevHookCall = RowPluginCall<kDevHookRows, Name>;

// Tasks held by "dev.blockTask", by tag, until "dev.releaseTask".
struct TaskGates {
  std::mutex mu;
  std::condition_variable changed;
  std::map<std::string, bool> released;
};

TaskGates& task_gates() {
  static TaskGates gates;
  return gates;
}

// What the next dialog.open answers. Main thread only.
std::optional<Json>& preset_dialog_answer() {
  static std::optional<Json> answer;
  return answer;
}

}  // namespace

template <>
void run_plugin_body(DevHookCall<"dev.blockTask">& c) {
  c.host.tasks().spawn([tag = c.text("tag"), respond = std::move(c.respond)] {
    auto& gates = task_gates();
    std::unique_lock lock(gates.mu);
    gates.changed.wait(lock, [&] { return gates.released[tag]; });
    gates.released.erase(tag);
    respond(Json("released " + tag));
  });
}

template <>
void run_plugin_body(DevHookCall<"dev.releaseTask">& c) {
  auto& gates = task_gates();
  {
    std::lock_guard lock(gates.mu);
    gates.released[c.text("tag")] = true;
  }
  gates.changed.notify_all();
  c.respond(Json(nullptr));
}

template <>
void run_plugin_body(DevHookCall<"dev.emit">& c) {
  // The payload is any value and goes out as the page sent it.
  auto payload = c.sent.find("payload");
  c.host.emit(c.text("event"), payload != c.sent.end() ? *payload : Json(nullptr));
  c.respond(Json(nullptr));
}

template <>
void run_plugin_body(DevHookCall<"dev.answerDialog">& c) {
  std::optional<std::string> path = c.optional_text("path");
  preset_dialog_answer() = path ? Json(*path) : Json(nullptr);
  c.respond(Json(nullptr));
}

bool run_dev_hook(HostWindow& host, std::string_view name, const Json& args, Responder& respond) {
  return run_plugin_row<kDevHookRows>(host, name, args, respond);
}

std::optional<Json> take_preset_dialog_answer() {
  std::optional<Json> answer = std::move(preset_dialog_answer());
  preset_dialog_answer().reset();
  return answer;
}

}  // namespace qm::shell
