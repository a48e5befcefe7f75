// The strict JSON reading (see json_text.h), through nlohmann's SAX interface:
// its own DOM parser silently lets a repeated key win and has no depth limit,
// so the document is built here as the parser reports it.
#include "app/common/json_text.h"

#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

// Where each key of one large object stands among its members: an open-
// addressing table of the keys' hashes and member positions, so looking a
// key up costs the same however many members the object has. It holds
// positions, not addresses, so the members' block may move.
class KeyIndex {
 public:
  using Members = Json::object_t::Container;

  static std::uint64_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  bool empty() const { return count_ == 0; }

  // The position of `key` (whose hash is `h`) among `members`, or none.
  std::optional<std::size_t> find(const Members& members, std::string_view key, std::uint64_t h) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
      const Slot& slot = slots_[i];
      if (slot.position_plus_one == 0) return std::nullopt;
      if (slot.hash == h && members[slot.position_plus_one - 1].first == key) return slot.position_plus_one - 1;
    }
  }

  // Records that the member at `position` has a key whose hash is `h`.
  void add(std::uint64_t h, std::size_t position) {
    // At most half full, so a probe ends soon.
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(Slot{h, position + 1});
    ++count_;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t position_plus_one = 0;  // 0: empty
  };

  std::size_t mask() const { return slots_.size() - 1; }

  void place(const Slot& slot) {
    std::size_t i = slot.hash & mask();
    while (slots_[i].position_plus_one != 0) i = (i + 1) & mask();
    slots_[i] = slot;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
    for (const Slot& slot : old)
      if (slot.position_plus_one != 0) place(slot);
  }

  std::vector<Slot> slots_;  // a power of two in size
  std::size_t count_ = 0;
};

// Builds the document. Containers on `stack_` are only ever appended to while
// they are the innermost open one, so pointers into their parents stay valid.
class JsonDocumentBuilder {
 public:
  explicit JsonDocumentBuilder(const JsonReadOptions& options) : options_(options) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string& raw) {
    if (options_.keep_big_integers && raw.find_first_of(".eE") == std::string::npos) {
      // A whole number too long for 64 bits.
      return put(Json::binary(std::vector<std::uint8_t>(raw.begin(), raw.end()), kBigIntegerSubtype));
    }
    return put(Json(v));
  }
  bool string(std::string& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
    Frame& frame = stack_.back();
    auto& members = frame.container->get_ref<Json::object_t&>();
    KeyIndex::Members& block = members;
    // Small objects are searched member by member; from kScannedMembers on,
    // through the frame's index, so an object of n keys costs time in
    // proportion to n rather than n squared.
    const bool indexed = members.size() >= kScannedMembers;
    const std::uint64_t hash = indexed ? KeyIndex::hash(k) : 0;
    if (indexed && frame.index.empty()) {
      for (std::size_t i = 0; i < block.size(); ++i) frame.index.add(KeyIndex::hash(block[i].first), i);
    }
    std::optional<std::size_t> earlier;
    if (indexed) {
      earlier = frame.index.find(block, k, hash);
    } else {
      for (std::size_t i = 0; i < block.size() && !earlier; ++i)
        if (block[i].first == k) earlier = i;
    }
    if (earlier) {
      // The later value replaces the earlier one in its place; the earlier
      // one is set aside whole, so that none of its objects' addresses is
      // reused (see JsonDocument).
      Json& slot = block[*earlier].second;
      document_.repeated_[&members].insert(k);
      if (slot.is_structured()) document_.replaced_.push_back(std::move(slot));
      slot = nullptr;
      frame.member = &slot;
      return true;
    }
    if (options_.max_members && block.size() >= *options_.max_members) {
      failure_ = JsonReadFailure{JsonReadFailure::Kind::syntax, too_many_members_message(*options_.max_members)};
      return false;
    }
    make_room(members);
    // Appended without the object's own look-up, which walks every member.
    block.emplace_back(std::move(k), Json());
    frame.member = &block.back().second;
    if (indexed) frame.index.add(hash, block.size() - 1);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (!failure_) failure_ = JsonReadFailure{JsonReadFailure::Kind::syntax, ex.what()};
    return false;
  }

  JsonDocument& document() { return document_; }
  const std::optional<JsonReadFailure>& failure() const { return failure_; }

 private:
  struct Frame {
    Json* container;
    Json* member = nullptr;  // in an object: the slot of the key just read
    KeyIndex index;          // in an object of kScannedMembers members or more
  };

  static constexpr std::size_t kScannedMembers = 16;

  // The document tells objects apart by address, so a value must never be
  // copied while the tree grows. An object's members are pairs with a const
  // key, which the vector holding them copies (values and all, giving every
  // object inside a new address) when it outgrows its block; they are moved
  // into a larger block here before that can happen.
  static void make_room(Json::object_t& members) {
    if (members.size() < members.capacity()) return;
    Json::object_t::Container grown;
    grown.reserve(members.empty() ? 4 : 2 * members.size());
    for (auto& [key, value] : members) grown.emplace_back(key, std::move(value));
    static_cast<Json::object_t::Container&>(members).swap(grown);
  }

  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  Json* place(Json v) {
    if (stack_.empty()) {
      document_.root = std::move(v);
      return &document_.root;
    }
    Frame& top = stack_.back();
    if (top.container->is_object()) {
      *top.member = std::move(v);
      return top.member;
    }
    top.container->push_back(std::move(v));
    return &top.container->back();
  }
  bool open(Json container) {
    if (stack_.size() >= options_.max_depth) {
      failure_ = JsonReadFailure{JsonReadFailure::Kind::too_deep, {}};
      return false;
    }
    stack_.push_back(Frame{place(std::move(container))});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  const JsonReadOptions& options_;
  JsonDocument document_;
  std::vector<Frame> stack_;
  std::optional<JsonReadFailure> failure_;
};

namespace {

// nlohmann's messages begin "[json.exception.parse_error.101] parse error at
// line 1, column 5: "; the page wants the reason alone.
std::string parser_reason(const std::string& what) {
  auto colon = what.find(": ");
  std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
  return reason.empty() ? "invalid JSON" : reason;
}

}  // namespace

bool JsonDocument::repeated(const Json& object, std::string_view key) const {
  if (repeated_.empty() || !object.is_object()) return false;
  auto names = repeated_.find(&object.get_ref<const Json::object_t&>());
  if (names == repeated_.end()) return false;
  return names->second.find(key) != names->second.end();
}

std::string too_deep_message(std::size_t max_depth) {
  return "the value is nested more than " + std::to_string(max_depth) + " levels deep";
}

std::string too_many_members_message(std::size_t max_members) {
  return "an object has more than " + std::to_string(max_members) + " members";
}

std::string JsonReadFailure::reason() const {
  switch (kind) {
    case Kind::byte_order_mark: return "expected value, found a byte-order mark";
    case Kind::too_deep: return too_deep_message();
    case Kind::syntax: break;
  }
  return parser_reason(parser_message);
}

JsonRead read_json_document(std::string_view text, const JsonReadOptions& options) {
  // The parser would skip a byte-order mark; JSON text has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return JsonRead(JsonReadFailure{JsonReadFailure::Kind::byte_order_mark, {}});
  // The parser takes a NUL byte for the end of the input, so one after the
  // value would pass unseen; JSON text holds none anywhere.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return JsonRead(JsonReadFailure{JsonReadFailure::Kind::syntax, "unexpected NUL byte at byte " + std::to_string(nul)});
  }
  JsonDocumentBuilder builder(options);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& ex) {
    return JsonRead(JsonReadFailure{JsonReadFailure::Kind::syntax, ex.what()});
  }
  if (!ok) {
    if (builder.failure()) return JsonRead(*builder.failure());
    return JsonRead(JsonReadFailure{JsonReadFailure::Kind::syntax, {}});
  }
  return JsonRead(std::move(builder.document()));
}

Result<Json> read_json_text(std::string_view text) {
  JsonRead read = read_json_document(text);
  if (!read) return fail(read.failure().reason());
  return std::move(read.document().root);
}

bool is_big_integer(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kBigIntegerSubtype;
}

std::string big_integer_text(const Json& value) {
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

Json plain_json(const Json& value) {
  if (is_big_integer(value)) return Json(std::strtod(big_integer_text(value).c_str(), nullptr));
  if (value.is_object()) {
    // The keys of a read object are unique already.
    Json out = object_with_room(value.size());
    for (const auto& [k, v] : value.items()) append_member(out, k, plain_json(v));
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(plain_json(v));
    return out;
  }
  return value;
}

}  // namespace qm
