#pragma once

// Table-driven reading of records from JSON objects (and writing them back),
// on top of the strict reading in json_text.h. A record is a table of fields,
// one row each: its key, whether it is required, and how its value is read
// into the record and written out of it.
//
// Reading an object by its table:
//   - members are read in document order; a member whose key no row names is
//     skipped whatever its value;
//   - a row met twice (its key repeated in the text, as the document
//     remembers, or its key and its other spelling both given) fails with
//     "duplicate field `{key}`";
//   - a value its row cannot take fails with the row's own text;
//   - after the members, a required row never met fails with
//     "missing field `{key}`".
//
// json_field<&Record::member>("key") makes a row from the member's type:
// std::string, bool, std::int64_t, std::uint64_t, double, std::optional<T>,
// std::vector<T>, std::unordered_map<std::string, T> and records with a
// JsonRecord specialisation, with the texts "invalid type: {found},
// expected {a string | a boolean | i64 | u64 | f64 | a sequence | a map |
// the record's name}" (json_describe.h names the found value).
// json_field_or_absent<&Record::member>("key") is the same row for an
// optional member that is left out of the written object when it has no
// value (read as the optional it is).
//
// Each codec names its value's page type (`kPageType`, page_type.h), and
// each row made by json_field points at its member's: a record's page
// interface is its written rows, in table order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/common/json.h"
#include "app/common/json_describe.h"
#include "app/common/json_text.h"
#include "app/common/page_type.h"
#include "app/common/result.h"

namespace qm {

template <class Record>
struct JsonField {
  std::string_view key;
  bool required = false;
  // Reads the member's value into the record. `document` (may be null) tells
  // repeated keys of nested records.
  Status (*read)(const Json& value, Record& record, const JsonDocument* document) = nullptr;
  // The member's value out of the record; null for rows that are only read.
  Json (*write)(const Record& record) = nullptr;
  // Another key accepted for the same row ("" for none).
  std::string_view other_key = {};
  // How the page sees the written value; rows that are written have one.
  const PageType* type = nullptr;
  // A null written value leaves the key out.
  bool absent_when_none = false;
};

// A record type's table and its name in texts ("struct AppConfig"):
//   template <> struct JsonRecord<R> {
//     static constexpr std::string_view name = "struct R";
//     static std::span<const JsonField<R>> fields();
//   };
template <class Record>
struct JsonRecord;

// Reads `object`'s members into `record` by `fields` (see above). `object`
// must be a JSON object.
template <class Record>
Status read_json_fields(std::span<const JsonField<Record>> fields, const Json& object, Record& record,
                        const JsonDocument* document) {
  std::vector<bool> met(fields.size(), false);
  for (const auto& [key, value] : object.items()) {
    std::size_t row = 0;
    while (row < fields.size() && fields[row].key != key && (fields[row].other_key.empty() || fields[row].other_key != key))
      ++row;
    if (row == fields.size()) continue;
    if (met[row] || (document && document->repeated(object, key)))
      return fail("duplicate field `" + std::string(fields[row].key) + "`");
    met[row] = true;
    if (Status read = fields[row].read(value, record, document); !read) return read;
  }
  for (std::size_t row = 0; row < fields.size(); ++row) {
    if (fields[row].required && !met[row]) return fail("missing field `" + std::string(fields[row].key) + "`");
  }
  return ok_status();
}

// The record as a JSON object, its rows in table order.
template <class Record>
Json write_json_fields(std::span<const JsonField<Record>> fields, const Record& record) {
  Json out = Json::object();
  for (const auto& field : fields) {
    if (!field.write) continue;
    Json value = field.write(record);
    if (field.absent_when_none && value.is_null()) continue;
    out[std::string(field.key)] = std::move(value);
  }
  return out;
}

// The written rows of a record's table as the page sees them.
template <class Record>
std::vector<PageField> page_fields(std::span<const JsonField<Record>> fields) {
  std::vector<PageField> out;
  for (const auto& field : fields) {
    if (field.write) out.push_back({field.key, field.type, field.absent_when_none});
  }
  return out;
}

// ---- values by type ---------------------------------------------------------

template <class T>
struct JsonCodec;

template <>
struct JsonCodec<std::string> {
  static Result<std::string> read(const Json& v, const JsonDocument*) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
  }
  static Json write(const std::string& v) { return v; }
  static constexpr const PageType& kPageType = kPageString;
};

template <>
struct JsonCodec<bool> {
  static Result<bool> read(const Json& v, const JsonDocument*) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
  }
  static Json write(bool v) { return v; }
  static constexpr const PageType& kPageType = kPageBoolean;
};

template <>
struct JsonCodec<std::int64_t> {
  static Result<std::int64_t> read(const Json& v, const JsonDocument*) {
    if (!v.is_number_integer()) return invalid_type(v, "i64");
    return v.get<std::int64_t>();
  }
  static Json write(std::int64_t v) { return v; }
  static constexpr const PageType& kPageType = kPageNumber;
};

template <>
struct JsonCodec<std::uint64_t> {
  static Result<std::uint64_t> read(const Json& v, const JsonDocument*) {
    if (!v.is_number_unsigned()) return invalid_type(v, "u64");
    return v.get<std::uint64_t>();
  }
  static Json write(std::uint64_t v) { return v; }
  static constexpr const PageType& kPageType = kPageNumber;
};

template <>
struct JsonCodec<double> {
  static Result<double> read(const Json& v, const JsonDocument*) {
    if (!v.is_number()) return invalid_type(v, "f64");
    return v.get<double>();
  }
  static Json write(double v) { return v; }
  static constexpr const PageType& kPageType = kPageNumber;
};

// Any value, kept as it was read.
template <>
struct JsonCodec<Json> {
  static Result<Json> read(const Json& v, const JsonDocument*) { return v; }
  static Json write(const Json& v) { return v; }
  static constexpr const PageType& kPageType = kPageUnknown;
};

// Null is none.
template <class T>
struct JsonCodec<std::optional<T>> {
  static Result<std::optional<T>> read(const Json& v, const JsonDocument* document) {
    if (v.is_null()) return std::optional<T>();
    auto inner = JsonCodec<T>::read(v, document);
    if (!inner) return inner.error();
    return std::optional<T>(std::move(*inner));
  }
  static Json write(const std::optional<T>& v) { return v ? JsonCodec<T>::write(*v) : Json(nullptr); }
  static constexpr PageType kPageType{PageType::Form::nullable, {}, &JsonCodec<T>::kPageType};
};

template <class T>
struct JsonCodec<std::vector<T>> {
  static Result<std::vector<T>> read(const Json& v, const JsonDocument* document) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto element = JsonCodec<T>::read(item, document);
      if (!element) return element.error();
      out.push_back(std::move(*element));
    }
    return out;
  }
  static Json write(const std::vector<T>& v) {
    Json out = Json::array();
    for (const auto& item : v) out.push_back(JsonCodec<T>::write(item));
    return out;
  }
  static constexpr PageType kPageType{PageType::Form::list, {}, &JsonCodec<T>::kPageType};
};

// A repeated key keeps its later value.
template <class T>
struct JsonCodec<std::unordered_map<std::string, T>> {
  static Result<std::unordered_map<std::string, T>> read(const Json& v, const JsonDocument* document) {
    if (!v.is_object()) return invalid_type(v, "a map");
    std::unordered_map<std::string, T> out;
    out.reserve(v.size());
    for (const auto& [key, item] : v.items()) {
      auto element = JsonCodec<T>::read(item, document);
      if (!element) return element.error();
      out[key] = std::move(*element);
    }
    return out;
  }
  static Json write(const std::unordered_map<std::string, T>& v) {
    Json out = object_with_room(v.size());
    for (const auto& [key, item] : v) append_member(out, key, JsonCodec<T>::write(item));
    return out;
  }
  static constexpr PageType kPageType{PageType::Form::map, {}, &JsonCodec<T>::kPageType};
};

// A record with its own table.
template <class T>
  requires requires { JsonRecord<T>::fields(); }
struct JsonCodec<T> {
  static Result<T> read(const Json& v, const JsonDocument* document) {
    if (!v.is_object()) return invalid_type(v, JsonRecord<T>::name);
    T out{};
    if (Status read = read_json_fields(JsonRecord<T>::fields(), v, out, document); !read) return read.error();
    return out;
  }
  static Json write(const T& v) { return write_json_fields(JsonRecord<T>::fields(), v); }
  static std::vector<PageField> page_members() { return page_fields(JsonRecord<T>::fields()); }
  static constexpr PageType kPageType{PageType::Form::record, page_record_name(JsonRecord<T>::name), nullptr,
                                      &page_members};
};

// The page type of a value of type T.
template <class T>
inline constexpr const PageType* page_type_of = &JsonCodec<T>::kPageType;

namespace json_fields_detail {
template <auto Member>
struct MemberOf;
template <class R, class T, T R::*M>
struct MemberOf<M> {
  using Record = R;
  using Value = T;
};
}  // namespace json_fields_detail

// A row for one member, read and written by its type's codec.
template <auto Member>
constexpr JsonField<typename json_fields_detail::MemberOf<Member>::Record> json_field(std::string_view key,
                                                                                      bool required = false) {
  using Record = typename json_fields_detail::MemberOf<Member>::Record;
  using Value = typename json_fields_detail::MemberOf<Member>::Value;
  return JsonField<Record>{
      key, required,
      [](const Json& value, Record& record, const JsonDocument* document) -> Status {
        auto read = JsonCodec<Value>::read(value, document);
        if (!read) return read.error();
        record.*Member = std::move(*read);
        return ok_status();
      },
      [](const Record& record) -> Json { return JsonCodec<Value>::write(record.*Member); },
      {},
      &JsonCodec<Value>::kPageType};
}

// A row for an optional member that is left out when it has no value.
template <auto Member>
constexpr JsonField<typename json_fields_detail::MemberOf<Member>::Record> json_field_or_absent(std::string_view key) {
  using Value = typename json_fields_detail::MemberOf<Member>::Value;
  static_assert(requires(const Value& v) { v.has_value(); }, "only an optional member can be absent");
  auto field = json_field<Member>(key);
  field.type = JsonCodec<Value>::kPageType.inner;
  field.absent_when_none = true;
  return field;
}

}  // namespace qm
