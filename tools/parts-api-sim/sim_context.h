#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace httplib {
class Server;
}

namespace qm::sim {

// What every group of routes gets: the folder of libraries it serves, the
// command-line switches (--name value, or --name alone as "1") and the
// request log.
struct SimContext {
  std::filesystem::path libraries_dir;
  std::map<std::string, std::string> options;
  std::string base_url;  // http://127.0.0.1:<port>

  bool has(const std::string& name) const { return options.count(name) != 0; }
  std::string get(const std::string& name, const std::string& fallback = "") const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

// The whole of a file a switch names (empty when it cannot be read).
inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Route groups. Each adds its handlers and contributes its switches to --help.
void register_catalog_routes(httplib::Server& server, SimContext& context);  // /metadata.json, downloads
std::string catalog_help();
void register_part_routes(httplib::Server& server, SimContext& context);  // /detail, /mouser, /digikey, /step
std::string part_help();
void register_release_routes(httplib::Server& server, SimContext& context);  // /releases
std::string release_help();
void register_site_routes(httplib::Server& server, SimContext& context);  // the web site's sign-in and account
std::string site_help();

}  // namespace qm::sim
