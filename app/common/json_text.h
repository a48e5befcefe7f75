#pragma once

// The one strict reading of JSON text, used for the page's bridge messages,
// the harness's lines, config.json, the library catalog and the parts API's
// records. Stricter than a plain parse:
//   - a byte-order mark at the start is refused (the parser would skip it);
//   - anything but white space after the value is refused;
//   - nesting deeper than a limit (limits::kMaxJsonDepth unless a reader
//     asks for less) is refused while reading, so nothing later walks an
//     unbounded tree;
//   - so is an object of more members than a limit
//     (limits::kMaxJsonObjectMembers unless a reader asks otherwise); the
//     reading itself takes time in proportion to the text however many
//     keys an object has;
//   - a repeated key keeps its later value, but the document remembers in
//     which object it was repeated, so a record reader can refuse a known
//     key given twice in the object it reads (json_fields.h) while keys
//     repeated anywhere else, such as inside a member it skips, never count;
//   - a whole number written without fraction or exponent that does not fit
//     64 bits can stay a whole number with its exact text.
//
// Such a number is held as a JSON binary value of subtype
// `kBigIntegerSubtype` whose bytes are the number's text. JSON text can never
// produce a binary value, so the marker cannot be confused with input.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/common/json.h"
#include "app/common/limits.h"
#include "app/common/result.h"

namespace qm {

inline constexpr std::uint64_t kBigIntegerSubtype = 0x51;

// One parsed text and, per object, the keys that were given more than once
// in that object itself.
class JsonDocument {
 public:
  Json root;

  // Whether `key` was given more than once in `object` itself (not in a
  // value nested in it), an object of this document's tree (found through
  // `root`, which may have been moved from).
  bool repeated(const Json& object, std::string_view key) const;

 private:
  friend class JsonDocumentBuilder;
  // Objects are told apart by the address of their members, which stays put
  // while the document lives: the tree is built without copying a value, and
  // a value that a repeated key replaced is kept in `replaced_`, so that no
  // later object can take its address over and inherit its repeated keys.
  std::unordered_map<const void*, std::set<std::string, std::less<>>> repeated_;
  std::vector<Json> replaced_;
};

struct JsonReadOptions {
  std::size_t max_depth = limits::kMaxJsonDepth;
  // Most members in any one object; more are refused while reading, with
  // too_many_members_message(). None: no such bound.
  std::optional<std::size_t> max_members = limits::kMaxJsonObjectMembers;
  // Keep whole numbers beyond 64 bits as big-integer markers; when false
  // they become the nearest floating-point value, as a plain parse gives.
  bool keep_big_integers = true;
};

// Why a text could not be read.
struct JsonReadFailure {
  enum class Kind { byte_order_mark, too_deep, syntax };
  Kind kind;
  // For syntax: the parser's whole message ("[json.exception.parse_error.101]
  // parse error at line 1, column 5: ..."). For the others: empty.
  std::string parser_message;

  // The reason alone, as the bridge and the harness show it: the parser's
  // message without its position prefix, "expected value, found a byte-order
  // mark", or too_deep_message().
  std::string reason() const;
};

// The reason for input nested deeper than `max_depth`.
std::string too_deep_message(std::size_t max_depth = limits::kMaxJsonDepth);

// The reason for an object of more than `max_members` members (a failure of
// kind syntax, its whole message): "an object has more than 10000 members".
std::string too_many_members_message(std::size_t max_members = limits::kMaxJsonObjectMembers);

// Either a document or why there is none.
class JsonRead {
 public:
  explicit JsonRead(JsonDocument document) : ok_(true), document_(std::move(document)) {}
  explicit JsonRead(JsonReadFailure failure) : ok_(false), failure_(std::move(failure)) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  JsonDocument& document() { return document_; }
  const JsonReadFailure& failure() const { return failure_; }

 private:
  bool ok_;
  JsonDocument document_;
  JsonReadFailure failure_{JsonReadFailure::Kind::syntax, {}};
};

// Reads exactly one JSON value from `text`. Never throws.
JsonRead read_json_document(std::string_view text, const JsonReadOptions& options = {});

// The value of one JSON text with the default options; fails with
// JsonReadFailure::reason(). For bridge messages and harness lines.
Result<Json> read_json_text(std::string_view text);

// True for the marker of a whole number beyond 64 bits.
bool is_big_integer(const Json& value);

// The number's text of such a marker.
std::string big_integer_text(const Json& value);

// A copy in which every big-integer marker is replaced by the nearest
// floating-point value, for readers that take JSON numbers as doubles. The
// value must come from a read (its depth is bounded).
Json plain_json(const Json& value);

}  // namespace qm
