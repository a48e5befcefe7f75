// libFuzzer target: the strict JSON readers (the harness and bridge line
// reader, the config file decoder, the catalog decoder, the part detail
// decoder, the session answer reader and the release record decoder) on any
// bytes. They may refuse an input; they must not crash, overflow the stack
// or hang.
//
// Every record reader also gets an oracle for its skipping of members it
// does not know. For an input that is sound JSON, the reader's outcome (the
// record, or the message that refuses it) must not change when
//   - every member the record, or a record inside it, does not know is
//     removed from the text; and when
//   - unknown members are added to every such record, holding a piece of the
//     input itself (known names, repeats and all), one of them given twice so
//     the value read first is replaced.
// Known members keep their order and their repeats in both texts. A
// difference is written to "skip-mismatch.input" and aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/auth/auth_user.h"
#include "app/common/json_describe.h"
#include "app/common/json_text.h"
#include "app/common/limits.h"
#include "app/download/catalog.h"
#include "app/download/part_detail.h"
#include "app/state/config_file.h"
#include "app/update/release_record.h"

// Tokens the mutations insert whole.
extern const std::vector<std::string> kFuzzDictionary = {
    "{", "}", "[", "]", ":", ",", "\"", "\\u0000", "\\ud800", "\\\"", "null", "true", "false", "-0", "1e400",
    "18446744073709551616", "-9223372036854775809", "0.5", "\"installed_libraries\"", "\"databases\"", "\"cmd\"",
    "\"args\"", "\"size_bytes\"", "\"key\"", "\xEF\xBB\xBF", "\xC3\xA9", "\xFF", "\"price\"", "\"qty\"", "\"qFrom\"",
    "\"offers\"", "\"pn\"", "\"has_model\"", "\"attributes\"", "\"user\"", "\"id\"", "\"email\"", "\"version\"",
    "\"platforms\"", "\"linux-x86_64\"", "\"url\"", "\"signature\"", "\"installed_db\"", "\"skip\":",
    "\"skip\":{\"qty\":1,\"qty\":2},\"skip\":0,", "{\"pn\":\"a\",\"pn\":\"b\"}"};

namespace {

using qm::Json;

// ---- a JSON text as written: every member kept, repeats and all ------------

struct Node {
  enum class Kind { scalar, array, object } kind = Kind::scalar;
  std::string text;  // a scalar's JSON text
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> members;
};

class NodeBuilder {
 public:
  bool null() { return put("null"); }
  bool boolean(bool v) { return put(v ? "true" : "false"); }
  bool number_integer(Json::number_integer_t v) { return put(std::to_string(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(std::to_string(v)); }
  bool number_float(Json::number_float_t, const std::string& raw) { return put(raw); }
  bool string(std::string& v) { return put(Json(v).dump()); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Node::Kind::object); }
  bool start_array(std::size_t) { return open(Node::Kind::array); }
  bool key(std::string& k) {
    keys_.back() = k;
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  Node root;

 private:
  bool put(std::string text) {
    Node n;
    n.text = std::move(text);
    attach(std::move(n));
    return true;
  }
  bool open(Node::Kind kind) {
    stack_.emplace_back();
    stack_.back().kind = kind;
    keys_.emplace_back();
    return true;
  }
  bool close() {
    Node n = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    attach(std::move(n));
    return true;
  }
  void attach(Node n) {
    if (stack_.empty()) {
      root = std::move(n);
    } else if (stack_.back().kind == Node::Kind::array) {
      stack_.back().items.push_back(std::move(n));
    } else {
      stack_.back().members.emplace_back(keys_.back(), std::move(n));
    }
  }
  std::vector<Node> stack_;
  std::vector<std::string> keys_;
};

// Only called on text the strict reading has accepted.
Node read_nodes(std::string_view text) {
  NodeBuilder builder;
  Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  return std::move(builder.root);
}

void write(const Node& n, std::string& out) {
  switch (n.kind) {
    case Node::Kind::scalar: out += n.text; break;
    case Node::Kind::array:
      out += '[';
      for (std::size_t i = 0; i < n.items.size(); ++i) {
        if (i) out += ',';
        write(n.items[i], out);
      }
      out += ']';
      break;
    case Node::Kind::object:
      out += '{';
      for (std::size_t i = 0; i < n.members.size(); ++i) {
        if (i) out += ',';
        out += Json(n.members[i].first).dump() + ':';
        write(n.members[i].second, out);
      }
      out += '}';
      break;
  }
}

std::string text_of(const Node& n) {
  std::string out;
  write(n, out);
  return out;
}

// ---- what each reader knows ------------------------------------------------

// Whole: any value, taken as it is. Record: an object whose listed members
// are read (by their shapes) and whose other members are skipped. List: an
// array of `each`. Map: an object whose every member is an `each`.
struct Shape {
  enum class Kind { whole, record, list, map } kind = Kind::whole;
  std::map<std::string, const Shape*, std::less<>> members;
  const Shape* each = nullptr;
};

const Shape kWhole{};

Shape record(std::map<std::string, const Shape*, std::less<>> members) {
  return Shape{Shape::Kind::record, std::move(members), nullptr};
}
Shape list_of(const Shape& each) { return Shape{Shape::Kind::list, {}, &each}; }
Shape map_of(const Shape& each) { return Shape{Shape::Kind::map, {}, &each}; }

const Shape kTier = record({{"qty", &kWhole}, {"qFrom", &kWhole}, {"price", &kWhole}});
const Shape kTiers = list_of(kTier);
const Shape kOffer = record({{"source", &kWhole}, {"pn", &kWhole}, {"url", &kWhole}});
const Shape kOffers = list_of(kOffer);
const Shape kPartDetail = record({{"price", &kTiers},
                                  {"attributes", &kWhole},
                                  {"symbol_ndjson", &kWhole},
                                  {"footprint_qmfp", &kWhole},
                                  {"model_title", &kWhole},
                                  {"model_transform", &kWhole},
                                  {"designator", &kWhole},
                                  {"has_model", &kWhole},
                                  {"detail_url", &kWhole},
                                  {"offers", &kOffers}});

const Shape kUser = record({{"id", &kWhole}, {"email", &kWhole}, {"name", &kWhole}, {"image", &kWhole}});
const Shape kSessionAnswer = record({{"user", &kUser}});

const Shape kPlatformEntry = record({{"url", &kWhole}, {"signature", &kWhole}});
const Shape kPlatforms = record({{"linux-x86_64", &kPlatformEntry}});
const Shape kRelease =
    record({{"version", &kWhole}, {"notes", &kWhole}, {"pub_date", &kWhole}, {"platforms", &kPlatforms}});

Shape entry_shape() {
  std::map<std::string, const Shape*, std::less<>> members;
  for (const char* key : {"key", "db_id", "version", "filename", "description", "size_bytes", "size_mb",
                          "updated_at", "schema_version", "min_client_version", "download_url", "parts_total",
                          "devices", "components", "models", "parts_with_cad", "parts_basic", "parts_preferred",
                          "parts_ok", "parts_not_found"})
    members.emplace(key, &kWhole);
  return record(std::move(members));
}
const Shape kEntry = entry_shape();
const Shape kEntries = list_of(kEntry);
const Shape kCatalog = record({{"databases", &kEntries}, {"min_client_version", &kWhole}});

const Shape kInstalledDb =
    record({{"version", &kWhole}, {"updated_at", &kWhole}, {"schema_version", &kWhole}, {"min_client_version", &kWhole}});
const Shape kInstalledDbs = map_of(kInstalledDb);
const Shape kConfig = record({{"kicad_path", &kWhole},
                              {"kicad_version", &kWhole},
                              {"installed_libraries", &kWhole},
                              {"recent_projects", &kWhole},
                              {"auto_update_app", &kWhole},
                              {"auto_update_db", &kWhole},
                              {"library_versions", &kWhole},
                              {"installed_db", &kInstalledDbs},
                              {"import_link_mouser", &kWhole},
                              {"import_link_digikey", &kWhole},
                              {"import_field_lcsc", &kWhole}});

// ---- the two rewritings ----------------------------------------------------

// The node without the members that its shape skips, at every level.
Node stripped(const Node& n, const Shape& shape) {
  Node out;
  out.kind = n.kind;
  out.text = n.text;
  if (shape.kind == Shape::Kind::record && n.kind == Node::Kind::object) {
    for (const auto& [key, value] : n.members) {
      auto known = shape.members.find(key);
      if (known != shape.members.end()) out.members.emplace_back(key, stripped(value, *known->second));
    }
  } else if (shape.kind == Shape::Kind::list && n.kind == Node::Kind::array) {
    for (const auto& item : n.items) out.items.push_back(stripped(item, *shape.each));
  } else if (shape.kind == Shape::Kind::map && n.kind == Node::Kind::object) {
    for (const auto& [key, value] : n.members) out.members.emplace_back(key, stripped(value, *shape.each));
  } else {
    return n;
  }
  return out;
}

// The node with unknown members added to each record in it: "skip" holding
// `junk`, then "skip" again (replacing it) holding 0, at a place in the
// record that `seed` picks.
Node padded(const Node& n, const Shape& shape, const Node& junk, std::uint64_t& seed, int& budget) {
  Node out;
  out.kind = n.kind;
  out.text = n.text;
  if (shape.kind == Shape::Kind::record && n.kind == Node::Kind::object) {
    const std::size_t at = budget > 0 ? static_cast<std::size_t>(seed % (n.members.size() + 1)) : n.members.size() + 1;
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    for (std::size_t i = 0; i <= n.members.size(); ++i) {
      if (i == at) {
        --budget;
        Node zero;
        zero.text = "0";
        out.members.emplace_back("skip", junk);
        out.members.emplace_back("skip", std::move(zero));
      }
      if (i == n.members.size()) break;
      const auto& [key, value] = n.members[i];
      auto known = shape.members.find(key);
      out.members.emplace_back(key, known != shape.members.end() ? padded(value, *known->second, junk, seed, budget)
                                                                  : value);
    }
  } else if (shape.kind == Shape::Kind::list && n.kind == Node::Kind::array) {
    for (const auto& item : n.items) out.items.push_back(padded(item, *shape.each, junk, seed, budget));
  } else if (shape.kind == Shape::Kind::map && n.kind == Node::Kind::object) {
    for (const auto& [key, value] : n.members) out.members.emplace_back(key, padded(value, *shape.each, junk, seed, budget));
  } else {
    return n;
  }
  return out;
}

// ---- outcomes --------------------------------------------------------------

template <class T>
bool same(const qm::Result<T>& a, const qm::Result<T>& b) {
  if (a.ok() != b.ok()) return false;
  return a.ok() ? *a == *b : a.error() == b.error();
}

bool same(const qm::Result<qm::update::ReleaseRecord>& a, const qm::Result<qm::update::ReleaseRecord>& b) {
  if (a.ok() != b.ok()) return false;
  if (!a.ok()) return a.error() == b.error();
  return a->version == b->version && a->notes == b->notes && a->pub_date == b->pub_date && a->url == b->url &&
         a->signature == b->signature;
}

[[noreturn]] void mismatch(const char* reader, const char* rewriting, std::string_view input,
                           const std::string& rewritten) {
  std::ofstream("skip-mismatch.input", std::ios::binary) << input;
  std::fprintf(stderr, "SKIP MISMATCH in %s (%s): input written to skip-mismatch.input\nrewritten: %.2000s\n", reader,
               rewriting, rewritten.c_str());
  std::abort();
}

struct Reader {
  const char* name;
  const Shape& shape;
  std::size_t max_depth;
  // Whether the two texts give the same outcome; `decoded` tells whether
  // the first one gave a record.
  bool (*agree)(std::string_view a, std::string_view b, bool& decoded);
};

template <auto Decode>
bool agree_by(std::string_view a, std::string_view b, bool& decoded) {
  auto first = Decode(a);
  decoded = first.ok();
  return same(first, Decode(b));
}

qm::Result<qm::update::ReleaseRecord> release_for_this_platform(std::string_view text) {
  return qm::update::parse_release_record(text, "linux-x86_64");
}

const Reader kReaders[] = {
    {"part detail", kPartDetail, qm::limits::kMaxPartDetailDepth, agree_by<qm::decode_part_detail>},
    {"session answer", kSessionAnswer, 128, agree_by<qm::auth::read_session_answer>},
    {"release record", kRelease, qm::limits::kMaxJsonDepth, agree_by<release_for_this_platform>},
    {"catalog", kCatalog, qm::limits::kMaxJsonDepth, agree_by<qm::decode_metadata>},
    {"config file", kConfig, qm::limits::kMaxJsonDepth, agree_by<qm::decode_config_file>},
};

// How much the oracle saw, printed when the run ends.
struct OracleFigures {
  unsigned long long sound_inputs = 0, comparisons = 0, decoded = 0;
  ~OracleFigures() {
    std::fprintf(stderr, "skip oracle: sound_inputs=%llu comparisons=%llu of_them_decoded=%llu\n", sound_inputs,
                 comparisons, decoded);
  }
} g_figures;

bool readable(std::string_view text, std::size_t max_depth) {
  return qm::read_json_document(text, {.max_depth = max_depth, .keep_big_integers = false}).ok();
}

void check_skipping(std::string_view input) {
  if (!readable(input, qm::limits::kMaxJsonDepth)) return;
  const Node nodes = read_nodes(input);
  // The junk: the input itself when it is small, else its first member or
  // element (or the input again when it has none).
  const Node* junk = &nodes;
  if (input.size() > 2000) {
    if (!nodes.members.empty()) junk = &nodes.members.front().second;
    else if (!nodes.items.empty()) junk = &nodes.items.front();
  }
  std::uint64_t seed = 0;
  for (unsigned char c : input) seed = seed * 131 + c;
  ++g_figures.sound_inputs;
  bool decoded = false;
  for (const Reader& reader : kReaders) {
    if (!readable(input, reader.max_depth)) continue;
    const std::string without = text_of(stripped(nodes, reader.shape));
    ++g_figures.comparisons;
    if (!reader.agree(input, without, decoded)) mismatch(reader.name, "unknown members removed", input, without);
    g_figures.decoded += decoded;
    int budget = 64;
    std::uint64_t s = seed;
    const std::string with = text_of(padded(nodes, reader.shape, *junk, s, budget));
    if (!readable(with, reader.max_depth)) continue;
    ++g_figures.comparisons;
    if (!reader.agree(input, with, decoded)) mismatch(reader.name, "unknown members added", input, with);
    g_figures.decoded += decoded;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto doc = qm::read_json_text(text)) (void)qm::describe_json_value(*doc);
  (void)qm::decode_config_file(text);
  (void)qm::decode_metadata(text);
  (void)qm::decode_part_detail(text);
  (void)qm::auth::read_session_answer(text);
  (void)qm::update::parse_release_record(text, "linux-x86_64");
  check_skipping(text);
  return 0;
}
