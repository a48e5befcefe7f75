// config.json: strict decoding, the fixed layout, and the atomic save.
//
// The decoder is stricter than a plain JSON parse: a byte-order mark, text
// after the value, a repeated known key, a wrong type or a missing
// `installed_libraries` all make the whole file invalid, and the caller then
// uses the default record. nlohmann's DOM parser keeps the last of a repeated
// key silently, so the file is parsed through a SAX handler that sees every
// key as it comes.
#include "app/state/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <system_error>

#include "app/common/utf8.h"
#include "app/logging/log.h"
#include "app/logging/text_escape.h"
#include "app/platform/file_io.h"
#include "app/platform/known_folders.h"
#include "app/platform/os_error.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAppDataFolder = "quillmar-parts";
constexpr std::string_view kConfigFile = "config.json";
constexpr std::string_view kInvalidCopySuffix = ".invalid";

constexpr std::string_view kAppConfigKeys[] = {
    "kicad_path",        "kicad_version",      "installed_libraries", "recent_projects",
    "auto_update_app",   "auto_update_db",     "library_versions",    "installed_db",
    "import_link_mouser", "import_link_digikey", "import_field_lcsc"};
constexpr std::string_view kInstalledDbKeys[] = {"version", "updated_at", "schema_version", "min_client_version"};

template <std::size_t N>
bool is_one_of(const std::string& key, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), key) != std::end(names);
}

// ---- describing a found value, as the JSON reader's messages do ----------

std::string describe_float(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "floating point";
  std::string text(buffer, end);
  if (text.find_first_of(".ein") == std::string::npos) text += ".0";
  return "floating point `" + text + "`";
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return describe_float(value.get<double>());
    case Json::value_t::string:
      return "string " + logging::quote_text(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

Error invalid_type(const Json& found, std::string_view expected) {
  return fail("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

// ---- decoding the record from a JSON value --------------------------------

Result<std::optional<std::string>> read_optional_text(const Json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return invalid_type(v, "a string");
  return std::optional<std::string>(v.get<std::string>());
}

Result<std::vector<std::string>> read_text_list(const Json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_string()) return invalid_type(item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

Result<std::unordered_map<std::string, std::string>> read_text_map(const Json& v) {
  if (!v.is_object()) return invalid_type(v, "a map");
  std::unordered_map<std::string, std::string> out;
  for (const auto& [key, item] : v.items()) {
    if (!item.is_string()) return invalid_type(item, "a string");
    out[key] = item.get<std::string>();
  }
  return out;
}

Result<InstalledDb> read_installed_db(const Json& v) {
  if (!v.is_object()) return invalid_type(v, "struct InstalledDb");
  InstalledDb out;
  for (const auto& [key, item] : v.items()) {
    std::optional<std::string>* slot = nullptr;
    if (key == "version") slot = &out.version;
    else if (key == "updated_at") slot = &out.updated_at;
    else if (key == "schema_version") slot = &out.schema_version;
    else if (key == "min_client_version") slot = &out.min_client_version;
    if (slot == nullptr) continue;
    auto text = read_optional_text(item);
    if (!text) return Error{text.error()};
    *slot = std::move(*text);
  }
  return out;
}

Result<std::unordered_map<std::string, InstalledDb>> read_installed_db_map(const Json& v) {
  if (!v.is_object()) return invalid_type(v, "a map");
  std::unordered_map<std::string, InstalledDb> out;
  for (const auto& [key, item] : v.items()) {
    auto record = read_installed_db(item);
    if (!record) return Error{record.error()};
    out[key] = std::move(*record);
  }
  return out;
}

template <class T, class U>
std::optional<Error> assign(Result<T> result, U& target) {
  if (!result) return Error{result.error()};
  target = std::move(*result);
  return std::nullopt;
}

// ---- the strict parse of the file ------------------------------------------

// Builds a DOM like nlohmann's own parser, but rejects a repeated key of the
// record or of an InstalledDb, which the DOM would silently merge.
class StrictSax {
 public:
  explicit StrictSax(Json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(Json::number_integer_t v) { return put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(Json::binary_t&) { return fail_with("unexpected binary value"); }

  bool start_object(std::size_t) {
    Json* made = put_container(Json::object());
    frames_.push_back({made, {}, {}});
    return true;
  }
  bool key(std::string& k) {
    Frame& frame = frames_.back();
    if (guards_keys(frames_.size()) && guards(k) && !frame.seen.insert(k).second) {
      return fail_with("duplicate field `" + k + "`");
    }
    frame.key = k;
    return true;
  }
  bool end_object() {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    Json* made = put_container(Json::array());
    frames_.push_back({made, {}, {}});
    return true;
  }
  bool end_array() {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return fail_with(e.what());
  }

  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Json* value;
    std::set<std::string> seen;
    std::string key;
  };

  // Known keys are checked in the record (depth 1) and in each InstalledDb
  // (depth 3, under installed_db).
  bool guards_keys(std::size_t depth) const {
    if (depth == 1) return true;
    return depth == 3 && frames_[0].key == "installed_db" && frames_[1].value->is_object() &&
           frames_[2].value->is_object();
  }
  bool guards(const std::string& key) const {
    return frames_.size() == 1 ? is_one_of(key, kAppConfigKeys) : is_one_of(key, kInstalledDbKeys);
  }

  template <class V>
  bool put(V&& v) {
    put_container(Json(std::forward<V>(v)));
    return true;
  }
  Json* put_container(Json v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *frames_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[frames_.back().key];
    slot = std::move(v);
    return &slot;
  }
  bool fail_with(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  Json& root_;
  std::vector<Frame> frames_;
  std::string error_;
};

// ---- file helpers -----------------------------------------------------------

}  // namespace

fs::path app_data_dir() {
  fs::path base = platform::roaming_data_dir().value_or(fs::path("."));
  fs::path dir = base / kAppDataFolder;
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return dir;
}

Json config_to_json(const AppConfig& c) {
  auto optional_text = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json versions = Json::object();
  for (const auto& [key, version] : c.library_versions) versions[key] = version;
  Json installed = Json::object();
  for (const auto& [key, db] : c.installed_db) {
    installed[key] = Json{{"version", optional_text(db.version)},
                          {"updated_at", optional_text(db.updated_at)},
                          {"schema_version", optional_text(db.schema_version)},
                          {"min_client_version", optional_text(db.min_client_version)}};
  }
  Json out = Json::object();
  out["kicad_path"] = optional_text(c.kicad_path);
  out["kicad_version"] = optional_text(c.kicad_version);
  out["installed_libraries"] = c.installed_libraries;
  out["recent_projects"] = c.recent_projects;
  out["auto_update_app"] = c.auto_update_app;
  out["auto_update_db"] = c.auto_update_db;
  out["library_versions"] = std::move(versions);
  out["installed_db"] = std::move(installed);
  out["import_link_mouser"] = c.import_link_mouser;
  out["import_link_digikey"] = c.import_link_digikey;
  out["import_field_lcsc"] = c.import_field_lcsc;
  return out;
}

std::string encode_config_file(const AppConfig& config) {
  return config_to_json(config).dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<AppConfig> decode_app_config(const Json& value) {
  if (!value.is_object()) return invalid_type(value, "struct AppConfig");
  AppConfig c;
  bool has_installed = false;
  for (const auto& [key, v] : value.items()) {
    std::optional<Error> error;
    if (key == "kicad_path") error = assign(read_optional_text(v), c.kicad_path);
    else if (key == "kicad_version") error = assign(read_optional_text(v), c.kicad_version);
    else if (key == "installed_libraries") {
      error = assign(read_text_list(v), c.installed_libraries);
      has_installed = true;
    } else if (key == "recent_projects") error = assign(read_text_list(v), c.recent_projects);
    else if (key == "auto_update_app") error = assign(read_bool(v), c.auto_update_app);
    else if (key == "auto_update_db") error = assign(read_bool(v), c.auto_update_db);
    else if (key == "library_versions") error = assign(read_text_map(v), c.library_versions);
    else if (key == "installed_db") error = assign(read_installed_db_map(v), c.installed_db);
    else if (key == "import_link_mouser") error = assign(read_bool(v), c.import_link_mouser);
    else if (key == "import_link_digikey") error = assign(read_bool(v), c.import_link_digikey);
    else if (key == "import_field_lcsc") error = assign(read_bool(v), c.import_field_lcsc);
    if (error) return *error;
  }
  if (!has_installed) return fail("missing field `installed_libraries`");
  return c;
}

Result<AppConfig> decode_config_file(std::string_view bytes) {
  if (!utf8::is_valid(bytes)) return fail("the file is not valid UTF-8");
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return fail("the file begins with a byte-order mark");
  Json root;
  StrictSax sax(root);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(bytes, &sax, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (!parsed) return fail(sax.error().empty() ? std::string("invalid JSON") : sax.error());
  return decode_app_config(root);
}

fs::path config_file_path() { return app_data_dir() / kConfigFile; }

AppConfig load_config() {
  const fs::path path = config_file_path();
  std::string bytes;
  if (const int error = platform::read_file(path, bytes); error != 0) {
    // A first start has no file; anything else is worth a word, since the
    // next save replaces what could not be read.
    if (error != ENOENT) {
      logging::warn(logging::kState, "cannot read configuration file; using defaults",
                    {logging::display("path", path.string()), logging::display("error", platform::os_error_text(error))});
    }
    return AppConfig{};
  }
  auto decoded = decode_config_file(bytes);
  if (decoded) return std::move(*decoded);

  // Keep what the user had: the next save replaces config.json with defaults.
  fs::path copy = path;
  copy += kInvalidCopySuffix;
  Status kept = platform::replace_file_atomically(copy, bytes);
  if (kept) {
    logging::warn(logging::kState, "configuration file is invalid; using defaults",
                  {logging::display("reason", decoded.error()), logging::display("copy", copy.string())});
  } else {
    logging::warn(logging::kState, "configuration file is invalid; using defaults",
                  {logging::display("reason", decoded.error()), logging::display("copy_error", kept.error())});
  }
  return AppConfig{};
}

Status save_config(const AppConfig& config) {
  return platform::replace_file_atomically(config_file_path(), encode_config_file(config));
}

bool list_contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace qm
