// parts-api-sim: one local simulator of the parts API server, for tests and
// the demo. It binds 127.0.0.1 only, prints "listening on 127.0.0.1:<port>"
// as its first line on standard output, and writes one line per request
// ("GET /metadata.json") to standard error as the request arrives, so a test
// can tell which requests were made. Route groups live in their own files
// (catalog_routes.cpp, part_routes*.cpp, release_routes.cpp) and add their switches to --help.
//
//   parts-api-sim --port N --libraries DIR [fault switches...]
#include <httplib.h>

#include <sys/socket.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tools/parts-api-sim/sim_context.h"

namespace {

std::string usage() {
  return "usage: parts-api-sim --port N --libraries DIR [options]\n"
         "\n"
         "  --port N          port on 127.0.0.1 (0 picks a free one)\n"
         "  --libraries DIR   every DIR/*.sqlite3 is offered in the catalog (key = file\n"
         "                    name without .sqlite3) and served for download\n"
         "  --help            this text\n"
         "\n"
         "Catalog and downloads:\n" +
         qm::sim::catalog_help() + "\nPart data:\n" + qm::sim::part_help() + "\nReleases:\n" +
         qm::sim::release_help() + "\nWeb site:\n" + qm::sim::site_help();
}

// "--name value" or "--name" alone (then "1").
bool parse_args(int argc, char** argv, qm::sim::SimContext& context, int& port) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      std::cerr << "unexpected argument: " << arg << "\n";
      return false;
    }
    std::string name = arg.substr(2);
    std::string value = "1";
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
      value = argv[++i];
    }
    context.options[name] = value;
  }
  try {
    port = std::stoi(context.get("port", "0"));
  } catch (...) {
    std::cerr << "--port needs a number\n";
    return false;
  }
  context.libraries_dir = context.get("libraries", ".");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qm::sim::SimContext context;
  int port = 0;
  if (!parse_args(argc, argv, context, port)) {
    std::cerr << usage();
    return 2;
  }
  if (context.has("help")) {
    std::cout << usage();
    return 0;
  }

  httplib::Server server;
  // The library's default also sets SO_REUSEPORT, which lets a second
  // simulator bind a port that one already serves and then share its
  // connections. Only SO_REUSEADDR: a port in use is an error.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    std::string line = request.method + " " + request.path;
    if (!request.params.empty()) {
      char sep = '?';
      for (const auto& [name, value] : request.params) {
        line += sep + name + "=" + value;
        sep = '&';
      }
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return httplib::Server::HandlerResponse::Unhandled;
  });

  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::cerr << "cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  context.base_url = "http://127.0.0.1:" + std::to_string(bound);

  qm::sim::register_catalog_routes(server, context);
  qm::sim::register_part_routes(server, context);
  qm::sim::register_release_routes(server, context);
  qm::sim::register_site_routes(server, context);

  std::cout << "listening on 127.0.0.1:" << bound << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}
