// Plugin calls from the page (see plugins.h): one body per plugin row
// (plugin_rows.h), each reading its arguments by its row's keys.
#include "app/lib/shell/plugins.h"

#include <unistd.h>

#include <optional>
#include <vector>

#include "app/lib/bridge_protocol.h"
#include "app/lib/command_table.h"
#include "app/lib/shell/dev_hooks.h"
#include "app/lib/shell/main_thread.h"
#include "app/lib/shell/plugin_call.h"
#include "app/lib/shell/single_instance.h"
#include "app/lib/shell/updater_plugin.h"
#include "app/logging/log.h"

namespace qm::shell {
namespace {

constexpr std::string_view kOnlyWebLinks = "only http and https links can be opened";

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

}  // namespace

template <>
void run_plugin_body(PluginCall<"dialog.open">& c) {
  if (std::optional<Json> preset = take_preset_dialog_answer()) {
    c.respond(std::move(*preset));
    return;
  }
  const bool directory = c.boolean("directory");
  const bool multiple = c.boolean("multiple");
  const std::string title = c.optional_text("title").value_or(directory ? "Select Folder" : "Open File");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), c.host.window(), directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Select", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple ? TRUE : FALSE);
  const std::string start = c.optional_text("defaultPath").value_or("");
  if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* call = new DialogCall{dialog, multiple, std::move(c.respond)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

namespace {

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

}  // namespace

template <>
void run_plugin_body(PluginCall<"opener.openUrl">& c) {
  const std::string& url = c.text("url");
  if (!is_web_url(url)) {
    c.respond(fail(std::string(kOnlyWebLinks)));
    return;
  }
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_launched,
                                          new Responder(std::move(c.respond)));
}

namespace {

// --- process.relaunch: a fresh copy of this program, then this one ends ----

// The new process starts a session of its own, so it outlives this one and
// the terminal or test runner that started us does not take it down with it.
void detach_child(gpointer) { ::setsid(); }

}  // namespace

template <>
void run_plugin_body(PluginCall<"process.relaunch">& c) {
  HostWindow& host = c.host;
  Responder respond = std::move(c.respond);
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

template <>
void run_plugin_body(PluginCall<"updater.check">& c) {
  c.host.updater().check(c.host, std::move(c.respond));
}

template <>
void run_plugin_body(PluginCall<"updater.install">& c) {
  c.host.updater().install(c.host, std::move(c.respond));
}

void run_plugin(HostWindow& host, const std::string& name, const Json& args, Responder respond) {
  if (run_dev_hook(host, name, args, respond)) return;
  if (!plugin_allowed(host.context(), name) || !run_plugin_row<plugin_rows::kRows>(host, name, args, respond)) {
    respond(fail(plugin_not_allowed_message(name)));
  }
}

}  // namespace qm::shell
