/*
 * Turns the JSON text of a part's detail into a PartDetail and back, and estimates the memory a
 * record takes. Three constant tables tie each JSON key to a member and to the function that reads
 * it. decode_part_detail parses the body under a depth limit, requires an object at the root and
 * applies the record's table; the lists of prices and offers go through read_list with tables of
 * their own. The first error ends the decoding and its text is returned. The JsonRecord functions
 * give out the same tables.
 */
#include "app/download/part_detail.h"

// The record is read by tables on the strict JSON layer: a known member
// given twice rejects the record (in the record, a price tier or an offer;
// unknown members and attributes may repeat keys freely, the later value
// winning), and nesting is bounded by the part detail's own limit.

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "app/common/json_describe.h"
#include "app/common/json_fields.h"
#include "app/common/limits.h"

namespace qm {
namespace {

// Builds the text for a value of the wrong JSON type from the member's name, the kind found and
// the kind wanted. The value itself is left out.
Error invalid_type(const Json& v, std::string_view member, std::string_view expected) {
  return fail("invalid type for `" + std::string(member) + "`: " + std::string(json_kind_name(v)) + ", expected " +
              std::string(expected));
}

// Null gives no value, while "" gives a value that is an empty text, so the two stay distinct in
// the record.
Result<std::optional<std::string>> read_optional_text(const Json& v, std::string_view member) {
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) return invalid_type(v, member, "a string or null");
  return std::optional<std::string>{v.get<std::string>()};
}

Status read_qty(const Json& value, PriceTier& tier, const JsonDocument*) {
  // The library's is_number_integer also holds for unsigned values, so those are excluded here and
  // range-checked in the next branch.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    tier.qty = value.get<std::int64_t>();
  } else if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    // Checked before the cast, which could not represent the value: 9223372036854775807 is
    // accepted, 9223372036854775808 is refused. A number with a fraction, such as 1.0, matches
    // neither branch and is refused by type.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return fail("invalid value for `qty`: " + std::to_string(u) + " is out of range for i64");
    tier.qty = static_cast<std::int64_t>(u);
  } else {
    return invalid_type(value, "qty", "an i64 integer");
  }
  return ok_status();
}

Status read_tier_price(const Json& value, PriceTier& tier, const JsonDocument*) {
  // Whole numbers are accepted as well and become doubles, so 2 reads as 2.0. A price written as a
  // string is refused.
  if (!value.is_number()) return invalid_type(value, "price", "a number");
  tier.price = value.get<double>();
  return ok_status();
}

// The member's row, written by its type and read by `read` (the decoding's
// own texts).
template <auto Member, class Read>
constexpr auto read_by(std::string_view key, Read read, std::string_view other_key = {}) {
  // Starts from the member's standard row and replaces just its reader and second key, so writing
  // stays as json_field set it up.
  auto field = json_field<Member>(key);
  field.read = read;
  field.other_key = other_key;
  return field;
}

// `qty` may come as "qFrom"; both count as one member.
constexpr std::array<JsonField<PriceTier>, 2> kTierFields = {{
    read_by<&PriceTier::qty>("qty", read_qty, "qFrom"),
    read_by<&PriceTier::price>("price", read_tier_price),
}};

// Unlike an offer's url, these texts may not be null. An offer that leaves one out keeps the empty
// default.
template <std::string PartOffer::*Member>
Status read_offer_text(const Json& value, PartOffer& offer, std::string_view member) {
  if (!value.is_string()) return invalid_type(value, member, "a string");
  offer.*Member = value.get<std::string>();
  return ok_status();
}

// A reader is not told which key it was called for, so each row repeats its key for the error
// text. The two must be changed together.
constexpr std::array<JsonField<PartOffer>, 3> kOfferFields = {{
    read_by<&PartOffer::source>("source",
                                [](const Json& v, PartOffer& o, const JsonDocument*) {
                                  return read_offer_text<&PartOffer::source>(v, o, "source");
                                }),
    read_by<&PartOffer::pn>(
        "pn", [](const Json& v, PartOffer& o, const JsonDocument*) { return read_offer_text<&PartOffer::pn>(v, o, "pn"); }),
    read_by<&PartOffer::url>("url",
                             [](const Json& v, PartOffer& o, const JsonDocument*) -> Status {
                               auto url = read_optional_text(v, "url");
                               if (!url) return url.error();
                               o.url = std::move(*url);
                               return ok_status();
                             }),
}};

// A list of records read by `fields`, each element an object (else
// `element_wanted`).
template <class Row, std::size_t N>
Status read_list(const Json& value, std::string_view member, std::string_view element_wanted,
                 const std::array<JsonField<Row>, N>& fields, std::vector<Row>& out, const JsonDocument* document) {
  // Null is refused here too: a record without prices or offers leaves the member out or sends [].
  if (!value.is_array()) return invalid_type(value, member, "a sequence");
  for (const auto& element : value) {
    if (!element.is_object()) return invalid_type(element, member, element_wanted);
    Row row;
    // Stops at the first bad element. Rows read before it stay in `out`, which does no harm
    // because decode_part_detail then returns the error and drops the whole record.
    if (Status read = read_json_fields(std::span<const JsonField<Row>>(fields), element, row, document); !read)
      return read;
    out.push_back(std::move(row));
  }
  return ok_status();
}

// Every attribute ends up as text: a string as it stands, null as "", and anything else as its
// compact JSON, so 5 becomes "5" and [1,2] becomes "[1,2]". No value type is rejected.
Status read_attributes(const Json& value, PartDetail& d, const JsonDocument*) {
  if (!value.is_object()) return invalid_type(value, "attributes", "a map");
  d.attributes.reserve(d.attributes.size() + value.size());
  for (const auto& [key, v] : value.items()) {
    if (v.is_string())
      d.attributes[key] = v.get<std::string>();
    else if (v.is_null())
      d.attributes[key] = "";
    else
      d.attributes[key] = v.dump();
  }
  return ok_status();
}

// The record's optional texts, by name.
template <std::optional<std::string> PartDetail::*Member, std::size_t N>
Status read_text_member(const Json& value, PartDetail& d, const char (&name)[N]) {
  auto text = read_optional_text(value, name);
  if (!text) return text.error();
  d.*Member = std::move(*text);
  return ok_status();
}

// One name serves as the C++ member, the JSON key and the name in error texts, so renaming the
// member would change the format that is read and written.
#define QM_TEXT_MEMBER(member)                                                                   \
  read_by<&PartDetail::member>(#member, [](const Json& v, PartDetail& d, const JsonDocument*) { \
    return read_text_member<&PartDetail::member>(v, d, #member);                                \
  })

// The row count is part of the array's type and has to change along with the rows.
constexpr std::array<JsonField<PartDetail>, 10> kRecordFields = {{
    read_by<&PartDetail::price>("price",
                                [](const Json& v, PartDetail& d, const JsonDocument* doc) {
                                  return read_list(v, "price", "a price tier object", kTierFields, d.price, doc);
                                }),
    read_by<&PartDetail::attributes>("attributes", read_attributes),
    QM_TEXT_MEMBER(symbol_ndjson),
    QM_TEXT_MEMBER(footprint_qmfp),
    QM_TEXT_MEMBER(model_title),
    QM_TEXT_MEMBER(model_transform),
    QM_TEXT_MEMBER(designator),
    read_by<&PartDetail::has_model>("has_model",
                                    [](const Json& v, PartDetail& d, const JsonDocument*) -> Status {
                                      // Neither 1 nor "true" nor null passes for a boolean. A
                                      // record without the member keeps false.
                                      if (!v.is_boolean()) return invalid_type(v, "has_model", "a boolean");
                                      d.has_model = v.get<bool>();
                                      return ok_status();
                                    }),
    QM_TEXT_MEMBER(detail_url),
    read_by<&PartDetail::offers>("offers",
                                 [](const Json& v, PartDetail& d, const JsonDocument* doc) {
                                   return read_list(v, "offers", "an offer object", kOfferFields, d.offers, doc);
                                 }),
}};

#undef QM_TEXT_MEMBER

}  // namespace

// The spans point at constant tables that last as long as the program, so callers may keep them.
std::span<const JsonField<PriceTier>> JsonRecord<PriceTier>::fields() { return kTierFields; }
std::span<const JsonField<PartOffer>> JsonRecord<PartOffer>::fields() { return kOfferFields; }
std::span<const JsonField<PartDetail>> JsonRecord<PartDetail>::fields() { return kRecordFields; }

// The texts returned here say what was wrong in detail; callers of the fetch functions see the one
// fixed kDetailDecodeFailed text instead.
Result<PartDetail> decode_part_detail(std::string_view body) {
  JsonRead read =
      read_json_document(body, {.max_depth = limits::kMaxPartDetailDepth, .keep_big_integers = false});
  if (!read) {
    const JsonReadFailure& failure = read.failure();
    switch (failure.kind) {
      case JsonReadFailure::Kind::byte_order_mark: return fail("unexpected byte-order mark");
      case JsonReadFailure::Kind::too_deep: return fail("recursion limit exceeded");
      case JsonReadFailure::Kind::syntax:
        // The parser may give no message, and an error with an empty text would tell the caller
        // nothing.
        return fail(failure.parser_message.empty() ? "malformed JSON" : failure.parser_message);
    }
  }
  const JsonDocument& document = read.document();
  // Valid JSON is not enough: a list, a number or null at the top is refused before any table is
  // applied.
  if (!document.root.is_object()) return invalid_type(document.root, "record", "struct PartDetail");
  PartDetail detail;
  if (Status status = read_json_fields(std::span<const JsonField<PartDetail>>(kRecordFields), document.root, detail,
                                       &document);
      !status)
    return status.error();
  return detail;
}

Json to_json(const PartDetail& d) { return JsonCodec<PartDetail>::write(d); }

// An estimate based on capacities and not on sizes, since reserved but unused room takes memory
// too.
std::size_t part_detail_bytes(const PartDetail& d) {
  // Heap blocks: a text's buffer beyond its small-string room, each map
  // node with its two texts, each vector's storage.
  constexpr std::size_t kMapNodeBytes = sizeof(std::string) * 2 + 32;
  // A text with capacity up to 15 is taken to sit inside the string object, whose size is already
  // counted, and adds 0. Beyond that the buffer and its terminator count, so capacity 30 adds 31.
  auto text = [](const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; };
  auto maybe = [&](const std::optional<std::string>& s) { return s ? text(*s) : 0; };
  std::size_t bytes = sizeof(PartDetail) + d.price.capacity() * sizeof(PriceTier) +
                      d.offers.capacity() * sizeof(PartOffer) + d.attributes.bucket_count() * sizeof(void*);
  for (const auto& [name, value] : d.attributes) bytes += kMapNodeBytes + text(name) + text(value);
  // The offer objects themselves were counted with the vector's storage above, so only their
  // texts' separate buffers are added.
  for (const auto& offer : d.offers) bytes += text(offer.source) + text(offer.pn) + maybe(offer.url);
  for (const auto* s : {&d.symbol_ndjson, &d.footprint_qmfp, &d.model_title, &d.model_transform, &d.designator,
                        &d.detail_url})
    bytes += maybe(*s);
  return bytes;
}

std::string encode_part_detail(const PartDetail& detail) {
  // Decoded texts are valid UTF-8 already; replace keeps a hand-built record
  // with a stray byte from throwing.
  return to_json(detail).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qm
