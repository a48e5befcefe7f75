// The simulator's stand-in for the maker's web site: the desktop sign-in
// page and the three account endpoints. The sign-in page signs the visitor
// in at once and sends the browser back to the loopback port it was given,
// with a session token of its own making ("<site token>-<n>") and the state
// value it got. The account endpoints accept the tokens this run handed
// out, until they are signed out. Switches script other answers.
#include <httplib.h>

#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/parts-api-sim/sim_context.h"

namespace qm::sim {
namespace {

constexpr const char* kDefaultUser =
    R"({"id":"sim-user-1","email":"ada@example.com","name":"Ada Lovelace","image":""})";

struct Site {
  std::mutex mu;
  std::set<std::string> valid;  // handed out and not signed out
  int issued = 0;
  int minted = 0;
};

std::string bearer(const httplib::Request& request) {
  const std::string value = request.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  return value.rfind(prefix, 0) == 0 ? value.substr(prefix.size()) : std::string();
}

// What every account request must look like: the Bearer token, no body, no
// User-Agent. A request that does not is answered 400.
bool well_formed(const httplib::Request& request, httplib::Response& response) {
  if (request.has_header("User-Agent") || !request.body.empty() || request.get_header_value("Accept") != "*/*") {
    response.status = 400;
    response.set_content("unexpected request form", "text/plain");
    return false;
  }
  return true;
}

int scripted_status(const SimContext& context, const std::string& name) {
  try {
    return context.has(name) ? std::stoi(context.get(name)) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

void register_site_routes(httplib::Server& server, SimContext& context) {
  auto site = std::make_shared<Site>();

  server.Get("/auth/desktop", [&context, site](const httplib::Request& request, httplib::Response& response) {
    const std::string port = request.get_param_value("port");
    std::string state = request.get_param_value("state");
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || state.empty()) {
      response.status = 400;
      response.set_content("port and state required", "text/plain");
      return;
    }
    if (context.has("desktop-state")) state = context.get("desktop-state");
    std::string token;
    {
      std::lock_guard lock(site->mu);
      token = context.get("site-token", "sim-session") + "-" + std::to_string(++site->issued);
      site->valid.insert(token);
    }
    const std::string target = "http://127.0.0.1:" + port + "/?token=" + token + "&state=" + state;
    response.status = 302;
    response.set_header("Location", target);
    response.set_content("<!doctype html><p>Signed in. Returning to the app…</p>", "text/html; charset=utf-8");
  });

  server.Get("/api/auth/get-session", [&context, site](const httplib::Request& request, httplib::Response& response) {
    if (!well_formed(request, response)) return;
    if (int status = scripted_status(context, "session-status")) {
      response.status = status;
      return;
    }
    bool valid = false;
    {
      std::lock_guard lock(site->mu);
      valid = site->valid.count(bearer(request)) != 0;
    }
    if (!valid) {
      response.status = 401;
      response.set_content("null", "application/json");
      return;
    }
    nlohmann::ordered_json user = nlohmann::ordered_json::parse(context.get("site-user", kDefaultUser), nullptr, false);
    nlohmann::ordered_json body = {{"session", {{"expiresAt", "2099-01-01T00:00:00.000Z"}}}, {"user", user}};
    response.set_content(body.dump(), "application/json");
  });

  server.Get("/api/auth/token", [&context, site](const httplib::Request& request, httplib::Response& response) {
    if (!well_formed(request, response)) return;
    if (int status = scripted_status(context, "token-status")) {
      response.status = status;
      return;
    }
    std::lock_guard lock(site->mu);
    if (site->valid.count(bearer(request)) == 0) {
      response.status = 401;
      return;
    }
    response.set_content("{\"token\":\"sim-jwt-" + std::to_string(++site->minted) + "\"}", "application/json");
  });

  server.Post("/api/auth/sign-out", [site](const httplib::Request& request, httplib::Response& response) {
    if (!well_formed(request, response)) return;
    std::lock_guard lock(site->mu);
    site->valid.erase(bearer(request));
    response.set_content("{\"success\":true}", "application/json");
  });
}

std::string site_help() {
  return "  /auth/desktop?port=P&state=S signs in and redirects to\n"
         "  http://127.0.0.1:P/?token=<token>&state=S; /api/auth/get-session,\n"
         "  /api/auth/token and POST /api/auth/sign-out accept the tokens handed out.\n"
         "  --site-token TEXT         prefix of the session tokens handed out\n"
         "                            (default sim-session; tokens are TEXT-1, TEXT-2, ...)\n"
         "  --site-user JSON          the \"user\" member of the session answer\n"
         "  --desktop-state TEXT      send TEXT back as the state value instead\n"
         "  --session-status CODE     answer the session lookup with CODE\n"
         "  --token-status CODE       answer the token request with CODE\n";
}

}  // namespace qm::sim
