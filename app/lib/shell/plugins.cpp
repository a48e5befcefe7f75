// Plugin calls from the page (see plugins.h).
#include "app/lib/shell/plugins.h"

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "app/common/build_info.h"
#include "app/lib/bridge_protocol.h"
#include "app/lib/command_table.h"
#include "app/lib/executor.h"
#include "app/lib/shell/main_thread.h"
#include "app/lib/shell/single_instance.h"
#include "app/state/config_file.h"
#include "app/lib/shell/updater_plugin.h"
#include "app/logging/log.h"

namespace qm::shell {
namespace {

constexpr std::string_view kOnlyWebLinks = "only http and https links can be opened";

std::string text_arg(const Json& args, const char* key, const std::string& fallback = "") {
  if (!args.is_object()) return fallback;
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool flag_arg(const Json& args, const char* key) {
  if (!args.is_object()) return false;
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// --- dialog.open: the native file or folder chooser ------------------------

struct DialogCall {
  GtkFileChooserNative* dialog;
  bool multiple;
  Responder respond;
};

void on_dialog_response(GtkNativeDialog*, gint response, gpointer data) {
  auto* call = static_cast<DialogCall*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(call->dialog);
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (call->multiple) {
      answer = Json::array();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n; n = n->next) answer.push_back(static_cast<const char*>(n->data));
      g_slist_free_full(names, g_free);
    } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
      answer = name;
      g_free(name);
    }
  }
  call->respond(std::move(answer));
  g_object_unref(call->dialog);
  delete call;
}

#ifdef QM_DEV_BUILD
// What the next dialog.open answers without showing a dialog (a path, or null
// for a cancelled one), as set by "dev.answerDialog". Main thread only.
std::optional<Json>& preset_dialog_answer() {
  static std::optional<Json> answer;
  return answer;
}
#endif

void open_dialog(HostWindow& host, const Json& args, Responder respond) {
#ifdef QM_DEV_BUILD
  if (std::optional<Json>& preset = preset_dialog_answer(); preset.has_value()) {
    Json answer = std::move(*preset);
    preset.reset();
    respond(std::move(answer));
    return;
  }
#endif
  bool directory = flag_arg(args, "directory");
  bool multiple = flag_arg(args, "multiple");
  std::string title = text_arg(args, "title", directory ? "Select Folder" : "Open File");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), host.window(), directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Select", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple ? TRUE : FALSE);
  std::string start = text_arg(args, "defaultPath");
  if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* call = new DialogCall{dialog, multiple, std::move(respond)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// --- opener.openUrl: the system's default browser --------------------------

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  auto* respond = static_cast<Responder*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*respond)(Json(nullptr));
  } else {
    (*respond)(fail(error->message));
    g_error_free(error);
  }
  delete respond;
}

void open_url(const Json& args, Responder respond) {
  std::string url = text_arg(args, "url");
  if (!is_web_url(url)) {
    respond(fail(std::string(kOnlyWebLinks)));
    return;
  }
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_launched,
                                          new Responder(std::move(respond)));
}

// --- process.relaunch: a fresh copy of this program, then this one ends ----

// The new process starts a session of its own, so it outlives this one and
// the terminal or test runner that started us does not take it down with it.
void detach_child(gpointer) { ::setsid(); }

void relaunch(HostWindow& host, Responder respond) {
  std::vector<std::string> argv = host.options().argv;
  if (argv.empty()) argv.push_back("quillmar-parts");
  if (!host.options().program.empty()) argv[0] = host.options().program;
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  logging::info(logging::kRoot, "restarting");
  logging::flush();
  // The new copy must find the data folder free, or it would hand over to
  // this one and end.
  let_go_of_data_folder();
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, raw.data(), nullptr, G_SPAWN_DEFAULT, detach_child, nullptr, nullptr, &error)) {
    respond(fail(error->message));
    g_error_free(error);
    take_data_folder_back();
    return;
  }
  respond(Json(nullptr));
  post_to_main([&host] { host.close(); });
}

// --- development builds: hooks for the end-to-end tests --------------------
//
// "dev.blockTask" {tag} occupies a task worker until "dev.releaseTask" {tag};
// "dev.emit" {event, payload} sends an event through the real event path.
// "dev.answerDialog" {path} makes the next dialog.open answer `path` (a text,
// or null for a cancelled dialog) at once, without showing the dialog.

#ifdef QM_DEV_BUILD
struct TaskGates {
  std::mutex mu;
  std::condition_variable changed;
  std::map<std::string, bool> released;
};

TaskGates& task_gates() {
  static TaskGates gates;
  return gates;
}

bool run_dev_hook(HostWindow& host, const std::string& name, const Json& args, Responder& respond) {
  if (name == "dev.blockTask") {
    std::string tag = text_arg(args, "tag");
    host.tasks().spawn([tag, respond] {
      auto& gates = task_gates();
      std::unique_lock lock(gates.mu);
      gates.changed.wait(lock, [&] { return gates.released[tag]; });
      gates.released.erase(tag);
      respond(Json("released " + tag));
    });
    return true;
  }
  if (name == "dev.releaseTask") {
    auto& gates = task_gates();
    {
      std::lock_guard lock(gates.mu);
      gates.released[text_arg(args, "tag")] = true;
    }
    gates.changed.notify_all();
    respond(Json(nullptr));
    return true;
  }
  if (name == "dev.answerDialog") {
    Json path = args.is_object() && args.contains("path") && args["path"].is_string() ? args["path"] : Json(nullptr);
    preset_dialog_answer() = std::move(path);
    respond(Json(nullptr));
    return true;
  }
  if (name == "dev.emit") {
    Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
    host.emit(text_arg(args, "event"), payload);
    respond(Json(nullptr));
    return true;
  }
  return false;
}
#endif

}  // namespace

void run_plugin(HostWindow& host, const std::string& name, const Json& args, Responder respond) {
#ifdef QM_DEV_BUILD
  if (run_dev_hook(host, name, args, respond)) return;
#endif
  if (!plugin_allowed(host.context(), name)) {
    respond(fail(plugin_not_allowed_message(name)));
    return;
  }
  if (name == "dialog.open") {
    open_dialog(host, args, std::move(respond));
  } else if (name == "opener.openUrl") {
    open_url(args, std::move(respond));
  } else if (name == "process.relaunch") {
    relaunch(host, std::move(respond));
  } else if (name == "updater.check") {
    host.updater().check(host, std::move(respond));
  } else if (name == "updater.install") {
    host.updater().install(host, std::move(respond));
  } else {
    respond(fail("plugin " + name + " is not allowed"));
  }
}

}  // namespace qm::shell
