#include "app/download/part_detail.h"

// The parse runs through nlohmann's SAX interface: its DOM parser silently
// keeps the last of two equal keys, while a known member given twice must
// reject the record. The SAX handler builds the DOM itself and knows, for each
// object it opens, whether it is the record, a price tier or an offer, so it
// can refuse a repeated known member there and nowhere else (unknown members
// and attributes may repeat keys freely). The typed reading then walks the DOM.

#include <cstdint>
#include <limits>
#include <utility>

namespace qm {
namespace {

enum class Role { Root, PriceList, Tier, OfferList, Offer, Other };

constexpr std::size_t kMaxDepth = 128;

constexpr std::string_view kRecordMembers[] = {"price",       "attributes", "symbol_ndjson",   "footprint_qmfp",
                                               "model_title", "model_transform", "designator", "has_model",
                                               "detail_url",  "offers"};
constexpr std::string_view kTierMembers[] = {"qty", "price"};
constexpr std::string_view kOfferMembers[] = {"source", "pn", "url"};

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  for (auto n : names)
    if (n == name) return true;
  return false;
}

// The name under which a member counts for the duplicate test, or "" when the
// member is not a known one of its object.
std::string_view known_member(Role role, std::string_view name) {
  switch (role) {
    case Role::Root:
      return listed(kRecordMembers, name) ? name : std::string_view{};
    case Role::Tier:
      if (name == "qFrom") return "qty";
      return listed(kTierMembers, name) ? name : std::string_view{};
    case Role::Offer:
      return listed(kOfferMembers, name) ? name : std::string_view{};
    default:
      return {};
  }
}

class DetailSax final : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::string error;

  bool null() override { return place(Json(nullptr)) != nullptr; }
  bool boolean(bool v) override { return place(Json(v)) != nullptr; }
  bool number_integer(number_integer_t v) override { return place(Json(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return place(Json(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return place(Json(v)) != nullptr; }
  bool string(string_t& v) override { return place(Json(v)) != nullptr; }
  bool binary(binary_t&) override {
    error = "unexpected binary value";
    return false;
  }

  bool start_object(std::size_t) override { return open(Json::object(), /*is_object=*/true); }
  bool start_array(std::size_t) override { return open(Json::array(), /*is_object=*/false); }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }

  bool key(string_t& name) override {
    Frame& frame = stack_.back();
    std::string_view counted = known_member(frame.role, name);
    if (!counted.empty()) {
      for (const auto& seen : frame.seen) {
        if (seen == counted) {
          error = "duplicate field `" + std::string(counted) + "`";
          return false;
        }
      }
      frame.seen.emplace_back(counted);
    }
    frame.key = name;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }

 private:
  struct Frame {
    Json* value;
    Role role;
    std::string key;                // the member being read, in an object
    std::vector<std::string> seen;  // known members met so far
  };

  Role role_of_new(bool is_object) const {
    if (stack_.empty()) return is_object ? Role::Root : Role::Other;
    const Frame& parent = stack_.back();
    switch (parent.role) {
      case Role::Root:
        if (!is_object && parent.key == "price") return Role::PriceList;
        if (!is_object && parent.key == "offers") return Role::OfferList;
        return Role::Other;
      case Role::PriceList:
        return is_object ? Role::Tier : Role::Other;
      case Role::OfferList:
        return is_object ? Role::Offer : Role::Other;
      default:
        return Role::Other;
    }
  }

  // Puts a value where the parse stands: the root, the current member of the
  // open object (a repeated unknown key keeps the later value) or the end of
  // the open array. Pointers into the tree stay valid because a container
  // only grows while it is the innermost open one.
  Json* place(Json&& value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Frame& parent = stack_.back();
    if (parent.value->is_object()) {
      Json& slot = (*parent.value)[parent.key];
      slot = std::move(value);
      return &slot;
    }
    parent.value->push_back(std::move(value));
    return &parent.value->back();
  }

  bool open(Json&& container, bool is_object) {
    // Nesting is bounded: re-encoding an attribute value and freeing the
    // tree would otherwise recurse as deep as the server cares to nest.
    if (stack_.size() >= kMaxDepth) {
      error = "recursion limit exceeded";
      return false;
    }
    Role role = role_of_new(is_object);
    Json* slot = place(std::move(container));
    stack_.push_back(Frame{slot, role, {}, {}});
    return true;
  }

  std::vector<Frame> stack_;
};

const char* type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a floating point number";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "a sequence";
    case Json::value_t::object:
      return "a map";
    default:
      return "an unexpected value";
  }
}

Error invalid_type(const Json& v, std::string_view member, std::string_view expected) {
  return fail("invalid type for `" + std::string(member) + "`: " + type_name(v) + ", expected " +
              std::string(expected));
}

Result<std::optional<std::string>> read_optional_text(const Json& v, std::string_view member) {
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) return invalid_type(v, member, "a string or null");
  return std::optional<std::string>{v.get<std::string>()};
}

Result<std::string> read_text(const Json& v, std::string_view member) {
  if (!v.is_string()) return invalid_type(v, member, "a string");
  return v.get<std::string>();
}

Result<PriceTier> read_tier(const Json& v) {
  if (!v.is_object()) return invalid_type(v, "price", "a price tier object");
  PriceTier tier;
  for (const auto& [name, value] : v.items()) {
    if (name == "qty" || name == "qFrom") {
      if (value.is_number_integer() && !value.is_number_unsigned()) {
        tier.qty = value.get<std::int64_t>();
      } else if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          return fail("invalid value for `qty`: " + std::to_string(u) + " is out of range for i64");
        tier.qty = static_cast<std::int64_t>(u);
      } else {
        return invalid_type(value, "qty", "an i64 integer");
      }
    } else if (name == "price") {
      if (!value.is_number()) return invalid_type(value, "price", "a number");
      tier.price = value.get<double>();
    }
  }
  return tier;
}

Result<PartOffer> read_offer(const Json& v) {
  if (!v.is_object()) return invalid_type(v, "offers", "an offer object");
  PartOffer offer;
  for (const auto& [name, value] : v.items()) {
    if (name == "source" || name == "pn") {
      auto text = read_text(value, name);
      if (!text) return Error{text.error()};
      (name == "source" ? offer.source : offer.pn) = std::move(*text);
    } else if (name == "url") {
      auto url = read_optional_text(value, name);
      if (!url) return Error{url.error()};
      offer.url = std::move(*url);
    }
  }
  return offer;
}

Status read_member(PartDetail& d, const std::string& name, const Json& value) {
  if (name == "price") {
    if (!value.is_array()) return invalid_type(value, name, "a sequence");
    for (const auto& element : value) {
      auto tier = read_tier(element);
      if (!tier) return Error{tier.error()};
      d.price.push_back(*tier);
    }
  } else if (name == "offers") {
    if (!value.is_array()) return invalid_type(value, name, "a sequence");
    for (const auto& element : value) {
      auto offer = read_offer(element);
      if (!offer) return Error{offer.error()};
      d.offers.push_back(std::move(*offer));
    }
  } else if (name == "attributes") {
    if (!value.is_object()) return invalid_type(value, name, "a map");
    for (const auto& [key, v] : value.items()) {
      if (v.is_string())
        d.attributes[key] = v.get<std::string>();
      else if (v.is_null())
        d.attributes[key] = "";
      else
        d.attributes[key] = v.dump();
    }
  } else if (name == "has_model") {
    if (!value.is_boolean()) return invalid_type(value, name, "a boolean");
    d.has_model = value.get<bool>();
  } else {
    std::optional<std::string>* slot = nullptr;
    if (name == "symbol_ndjson") slot = &d.symbol_ndjson;
    else if (name == "footprint_qmfp") slot = &d.footprint_qmfp;
    else if (name == "model_title") slot = &d.model_title;
    else if (name == "model_transform") slot = &d.model_transform;
    else if (name == "designator") slot = &d.designator;
    else if (name == "detail_url") slot = &d.detail_url;
    if (!slot) return ok_status();  // not ours: skipped
    auto text = read_optional_text(value, name);
    if (!text) return Error{text.error()};
    *slot = std::move(*text);
  }
  return ok_status();
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Result<PartDetail> decode_part_detail(std::string_view body) {
  // nlohmann accepts a leading byte-order mark; JSON text on the wire has none.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return fail("unexpected byte-order mark");
  DetailSax sax;
  bool parsed = Json::sax_parse(body.begin(), body.end(), &sax, nlohmann::json::input_format_t::json,
                                /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed) return fail(sax.error.empty() ? "malformed JSON" : sax.error);
  if (!sax.root.is_object()) return invalid_type(sax.root, "record", "struct PartDetail");
  PartDetail detail;
  for (const auto& [name, value] : sax.root.items()) {
    auto status = read_member(detail, name, value);
    if (!status) return Error{status.error()};
  }
  return detail;
}

Json to_json(const PartDetail& d) {
  Json price = Json::array();
  for (const auto& tier : d.price) price.push_back(Json{{"qty", tier.qty}, {"price", tier.price}});
  Json attributes = Json::object();
  for (const auto& [name, value] : d.attributes) attributes[name] = value;
  Json offers = Json::array();
  for (const auto& offer : d.offers)
    offers.push_back(Json{{"source", offer.source}, {"pn", offer.pn}, {"url", optional_text(offer.url)}});

  Json out = Json::object();
  out["price"] = std::move(price);
  out["attributes"] = std::move(attributes);
  out["symbol_ndjson"] = optional_text(d.symbol_ndjson);
  out["footprint_qmfp"] = optional_text(d.footprint_qmfp);
  out["model_title"] = optional_text(d.model_title);
  out["model_transform"] = optional_text(d.model_transform);
  out["designator"] = optional_text(d.designator);
  out["has_model"] = d.has_model;
  out["detail_url"] = optional_text(d.detail_url);
  out["offers"] = std::move(offers);
  return out;
}

std::string encode_part_detail(const PartDetail& detail) {
  // Decoded texts are valid UTF-8 already; replace keeps a hand-built record
  // with a stray byte from throwing.
  return to_json(detail).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qm
