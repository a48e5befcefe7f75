// The window, the page's scheme, the navigation rules and the bridge (see
// host_window.h).
#include "app/lib/shell/host_window.h"

#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "app/common/build_info.h"
#include "app/lib/bridge_protocol.h"
#include "app/lib/dispatcher.h"
#include "app/common/json_text.h"
#include "app/lib/page_files.h"
#include "app/lib/shell/main_thread.h"
#include "app/lib/shell/plugins.h"
#include "app/lib/shell/updater_plugin.h"
#include "app/logging/log.h"

namespace qm::shell {
namespace {

constexpr std::string_view kOnlyFromPage = "messages are accepted only from the application's page";
// Sent by the ReplySlot destructor when the last copy of a responder goes away without having been
// called.
constexpr std::string_view kNoAnswer = "the back end gave no answer";

// One outstanding reply of the page's postMessage. Owned by the responder
// until it answers; the WebKit objects are released on the main thread.
struct PendingReply {
  // Both pointers are references of this object's own, taken in make_responder and given back in
  // answer(), so the reply can outlive the signal handler that delivered the message.
  WebKitScriptMessageReply* reply;
  JSCContext* js;

  // Must run once, on the main thread: it releases both references and deletes the object, so the
  // pointer is dead afterwards. The string value is created in the page's context, which is why
  // that context is released last.
  void answer(const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(js, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
    delete this;
  }
};

// Holds the pending reply; the first call answers it, and a responder
// dropped without answering rejects, so the page's promise always settles.
class ReplySlot {
 public:
  explicit ReplySlot(PendingReply* pending) : pending_(pending) {}
  // After a normal answer the slot is already empty and this send does nothing; otherwise it posts
  // the rejection.
  ~ReplySlot() { send(fail(std::string(kNoAnswer))); }

  void send(const Result<Json>& answer) {
    // The exchange hands the pointer to a single caller even when two threads answer at the same
    // moment. Later callers, the destructor included, get null and return, so answer() cannot run
    // twice on a deleted object.
    PendingReply* pending = pending_.exchange(nullptr);
    if (!pending) return;
    std::string envelope = bridge_reply_text(answer);
    // The envelope is built on the answering thread and just the finished text crosses over; the
    // WebKit and JSC objects are touched inside the posted task.
    post_to_main([pending, envelope = std::move(envelope)] { pending->answer(envelope); });
  }

 private:
  std::atomic<PendingReply*> pending_;
};

// Turns a script message into a callable that may be copied and called from another thread. All
// copies share one slot, so the first answer through any of them wins, and the rejection for
// silence waits until the last copy is destroyed.
Responder make_responder(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  auto slot = std::make_shared<ReplySlot>(pending);
  return [slot](Result<Json> answer) { slot->send(answer); };
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer self) {
  static_cast<HostWindow*>(self)->handle_message(value, reply);
  // TRUE tells WebKit the reply is taken care of, also when it comes later through the reference
  // kept by the responder.
  return TRUE;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<HostWindow*>(self)->handle_scheme_request(request);
}

// TRUE means the decision was already used or ignored; FALSE leaves it to WebKit's default
// handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
  return static_cast<HostWindow*>(self)->handle_policy(decision, type) ? TRUE : FALSE;
}

// The page never gets a second window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_view_close(WebKitWebView*, gpointer self) { static_cast<HostWindow*>(self)->close(); }

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  static_cast<HostWindow*>(self)->handle_page_crash(static_cast<int>(reason));
}

// An automation session asking for a view gets the window's existing one, so the tests drive the
// same page a user would see. create() marks that view as controlled by automation for this
// purpose.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<HostWindow*>(self)->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Quillmar Parts");
  unsigned major = 0, minor = 0, micro = 0;
  // A version "1.4.2" gives 1, 4 and 2. Fields that cannot be read keep their zero, so "1.4"
  // reports 1.4.0.
  std::sscanf(build::kAppVersion, "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

void open_with_default_handler(const std::string& uri) {
  GError* error = nullptr;
  // The error is set when the launch returns false, so it is read and freed in that branch alone.
  // A failed launch is logged and the page is not told.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    logging::warn(logging::kRoot, "could not open a link", {logging::text("uri", uri),
                                                            logging::display("error", error->message)});
    g_error_free(error);
  }
}

}  // namespace

HostWindow::HostWindow(const AppContext& context, Dispatcher& dispatcher, TaskPool& tasks, Options options)
    : context_(context),
      dispatcher_(dispatcher),
      tasks_(tasks),
      options_(std::move(options)),
      updater_(std::make_unique<UpdaterPlugin>(update::build_settings(options_.release_base, options_.program))) {}

HostWindow::~HostWindow() = default;

// Builds everything in dependency order: context and scheme first, then the content manager with
// the bridge, then the view made from both, then the window around it. Loading comes after the
// signal handlers are connected, so the first navigation already passes through on_decide_policy
// and the page's first message finds its handler.
void HostWindow::create() {
  const WindowDefinition& def = context_.windows.front();

  // Nothing of the page is kept on disk: it has no storage of its own.
  web_context_ = webkit_web_context_new_ephemeral();
  std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme_request, this, nullptr);
  // Module scripts, fetching the STEP reader's wasm, crypto.randomUUID and
  // the clipboard all need a secure, CORS-enabled origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string bridge(embedded_bridge_script());
  // Injected at document start, the bridge exists before the page's own scripts run. Frames inside
  // the page do not get it.
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so no message can arrive without a listener. The
  // detail after "::" must equal the name registered on the next line, or the signal is not
  // delivered here.
  g_signal_connect(content, "script-message-with-reply-received::quillmar", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "quillmar", nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, build::kDevBuild);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  // The context, the content manager and the automation flag can be given only while the view is
  // constructed, hence g_object_new with properties instead of setters afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  // The view holds its own references to the settings and the content manager, so the local ones
  // are dropped here.
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, def.title.c_str());
  gtk_window_set_default_size(window_, def.width, def.height);
  GdkGeometry hints{};
  hints.min_width = def.min_width;
  hints.min_height = def.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, def.resizable ? TRUE : FALSE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Destroying the window ends the GTK main loop, whether the user closed it or close() did.
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(view_, def.start_uri.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  // Without a window manager nothing gives the view the keyboard focus, and
  // the page's own focus() calls would do nothing.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void HostWindow::handle_page_crash(int reason) {
  // A page that keeps crashing is not reloaded for ever.
  constexpr int kMaxReloads = 3;
  // Counting from 0, the first three crashes reload the page (reloads_ is 0, 1, 2) and the fourth
  // is just logged. Nothing in this function lowers the count after a successful reload.
  bool reload = reloads_ < kMaxReloads;
  logging::error(logging::kRoot, reload ? "the page's process ended; reloading the page" : "the page's process ended",
                 {logging::display("reason", reason)});
  if (!reload) return;
  ++reloads_;
  // Loads the start address again, not the place the page had reached.
  webkit_web_view_load_uri(view_, context_.windows.front().start_uri.c_str());
}

void HostWindow::close() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  window_ = nullptr;
}

void HostWindow::emit(const std::string& name, const Json& payload) {
  // Serialized on the calling thread, so the posted task needs no reference to the payload. With
  // the replace handler, invalid UTF-8 becomes replacement characters where the default handler
  // would throw.
  std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  post_to_main([this, name, text = std::move(text)] {
    if (!view_) return;
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "name", "s", name.c_str());
    g_variant_dict_insert(&args, "payload", "s", text.c_str());
    // The name and payload travel as arguments, never as script text.
    webkit_web_view_call_async_javascript_function(view_, "window.__quillmar_event(name, payload);", -1,
                                                   g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
  });
}

// The responder is made before any check, so each early return below still settles the page's
// promise. Messages are refused by the address the view shows at this moment, before their content
// is parsed.
void HostWindow::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  Responder respond = make_responder(value, reply);
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri || !is_page_uri(uri)) {
    logging::warn(logging::kRoot, "bridge message refused", {logging::text("uri", uri ? uri : "")});
    respond(fail(std::string(kOnlyFromPage)));
    return;
  }
  // The conversion can yield null for a value JSON cannot express, such as undefined; that is
  // parsed as empty text. The returned string belongs to the caller and is freed once parsed.
  char* text = jsc_value_to_json(value, 0);
  auto message = parse_bridge_message(text ? text : "");
  g_free(text);
  if (!message) {
    respond(message.error());
    return;
  }
  if (message->kind == BridgeMessage::Kind::plugin) {
    run_plugin(*this, message->name, message->args, std::move(respond));
    return;
  }
  // Unlike the plugin branch, this passes the responder without moving it, because it is still
  // needed to report an unknown command when invoke returns false. The name is not moved either,
  // since the error message uses it.
  if (!dispatcher_.invoke(message->name, std::move(message->args), respond)) {
    respond(fail(command_not_found_message(message->name)));
  }
}

void HostWindow::handle_scheme_request(WebKitURISchemeRequest* request) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // A page address is looked up by what follows the origin. Any other address is looked up in an
  // empty file set, so it cannot reach the page's files.
  PageResponse page = is_page_uri(uri) ? serve_page_path(context_.page_files, uri.substr(kPageOrigin.size()))
                                       : serve_page_path({}, "/");
  // The bytes are part of the executable: the stream borrows them.
  GInputStream* stream = g_memory_input_stream_new_from_data(page.data, static_cast<gssize>(page.size), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.size));
  // The reason phrase knows two cases: 200 is "OK" and every other status is "Not Found".
  webkit_uri_scheme_response_set_status(response, page.status, page.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
  // The same type as a header, so the page's fetch() sees it too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", page.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

bool HostWindow::handle_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // This return must come before the cast below: a response decision is a different WebKit type
  // and carries no navigation action.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = uri_text ? uri_text : "";
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  bool link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // Each case settles the decision with use or ignore, which is what entitles the function to
  // return true. A new case must do the same, or the navigation stays pending.
  switch (decide_navigation(uri, new_window, link_click)) {
    case Navigation::allow:
      webkit_policy_decision_use(decision);
      break;
    case Navigation::open_externally:
      // The navigation is cancelled in the view first, so the page stays where it is while the
      // desktop's default handler opens the link.
      webkit_policy_decision_ignore(decision);
      open_with_default_handler(uri);
      break;
    case Navigation::block:
      logging::warn(logging::kRoot, "navigation refused", {logging::text("uri", uri)});
      webkit_policy_decision_ignore(decision);
      break;
  }
  return true;
}

}  // namespace qm::shell
