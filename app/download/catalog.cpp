// The library catalog: strict decoding of metadata.json through nlohmann's
// SAX interface (its DOM parser lets a repeated key win silently and skips a
// byte-order mark, both of which must fail here), the catalog request, and
// version texts and display names.
#include "app/download/catalog.h"

#include <glib.h>

#include <array>
#include <bitset>
#include <chrono>
#include <nlohmann/json.hpp>

#include "app/common/endpoints.h"
#include "app/download/http_client.h"
#include "app/logging/log.h"

namespace qm {

namespace {

using nlohmann::json;

enum class Kind { Text, OptText, Count, OptCount, Number, Databases };

struct FieldSpec {
  std::string_view name;
  Kind kind;
  bool required;
};

// RemoteLibrary's keys, in declaration order. description is a text that may
// be absent (then "") but not null.
constexpr std::array<FieldSpec, 20> kEntryFields = {{
    {"key", Kind::Text, true},
    {"db_id", Kind::OptText, false},
    {"version", Kind::OptText, false},
    {"filename", Kind::Text, true},
    {"description", Kind::Text, false},
    {"size_bytes", Kind::Count, true},
    {"size_mb", Kind::Number, true},
    {"updated_at", Kind::Text, true},
    {"schema_version", Kind::OptText, false},
    {"min_client_version", Kind::OptText, false},
    {"download_url", Kind::Text, true},
    {"parts_total", Kind::OptCount, false},
    {"devices", Kind::OptCount, false},
    {"components", Kind::OptCount, false},
    {"models", Kind::OptCount, false},
    {"parts_with_cad", Kind::OptCount, false},
    {"parts_basic", Kind::OptCount, false},
    {"parts_preferred", Kind::OptCount, false},
    {"parts_ok", Kind::OptCount, false},
    {"parts_not_found", Kind::OptCount, false},
}};

constexpr std::array<FieldSpec, 2> kMetaFields = {{
    {"databases", Kind::Databases, true},
    {"min_client_version", Kind::OptText, false},
}};

// One scalar as the SAX parser reports it.
struct Scalar {
  enum class Type { Null, Bool, Signed, Unsigned, Float, String };
  explicit Scalar(Type t) : type(t) {}
  Type type;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
  std::string s;
};

template <std::size_t N>
int field_index(const std::array<FieldSpec, N>& fields, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

class MetadataSax {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  LibraryMetadata result;
  bool complete = false;

  bool null() { return scalar(Scalar(Scalar::Type::Null)); }
  bool boolean(bool) { return scalar(Scalar(Scalar::Type::Bool)); }
  bool number_integer(number_integer_t v) {
    Scalar s(Scalar::Type::Signed);
    s.i = v;
    return scalar(std::move(s));
  }
  bool number_unsigned(number_unsigned_t v) {
    Scalar s(Scalar::Type::Unsigned);
    s.u = v;
    return scalar(std::move(s));
  }
  bool number_float(number_float_t v, const string_t&) {
    Scalar s(Scalar::Type::Float);
    s.f = v;
    return scalar(std::move(s));
  }
  bool string(string_t& v) {
    Scalar s(Scalar::Type::String);
    s.s = std::move(v);
    return scalar(std::move(s));
  }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) {
    if (skip_depth_ > 0) return ++skip_depth_, true;
    switch (where_) {
      case Where::Top:
        where_ = Where::Meta;
        return true;
      case Where::Databases:
        entry_ = RemoteLibrary{};
        seen_.reset();
        where_ = Where::Entry;
        return true;
      case Where::Meta:
      case Where::Entry:
        if (field_ >= 0) return false;  // a listed field never holds an object
        skip_depth_ = 1;
        return true;
      case Where::Done:
        return false;
    }
    return false;
  }

  bool end_object() {
    if (skip_depth_ > 0) return --skip_depth_, true;
    if (where_ == Where::Entry) {
      for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
        if (kEntryFields[i].required && !seen_[i]) return false;
      }
      result.databases.push_back(std::move(entry_));
      where_ = Where::Databases;
      return true;
    }
    if (where_ == Where::Meta) {
      if (!seen_databases_) return false;
      complete = true;
      where_ = Where::Done;
      return true;
    }
    return false;
  }

  bool start_array(std::size_t) {
    if (skip_depth_ > 0) return ++skip_depth_, true;
    if (where_ == Where::Meta && field_ == 0) {
      field_ = -1;
      where_ = Where::Databases;
      return true;
    }
    if ((where_ == Where::Meta || where_ == Where::Entry) && field_ < 0) {
      skip_depth_ = 1;
      return true;
    }
    return false;  // the top value, a databases element or a listed field
  }

  bool end_array() {
    if (skip_depth_ > 0) return --skip_depth_, true;
    if (where_ == Where::Databases) {
      where_ = Where::Meta;
      return true;
    }
    return false;
  }

  bool key(string_t& name) {
    if (skip_depth_ > 0) return true;
    if (where_ == Where::Meta) {
      field_ = field_index(kMetaFields, name);
      if (field_ == 0) {
        if (seen_databases_) return false;
        seen_databases_ = true;
      } else if (field_ == 1) {
        if (seen_min_client_) return false;
        seen_min_client_ = true;
      }
      return true;
    }
    if (where_ == Where::Entry) {
      field_ = field_index(kEntryFields, name);
      if (field_ >= 0) {
        if (seen_[field_]) return false;
        seen_[field_] = true;
      }
      return true;
    }
    return false;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Where { Top, Meta, Databases, Entry, Done };

  bool scalar(Scalar v) {
    if (skip_depth_ > 0) return true;
    if (where_ == Where::Meta) {
      const int f = std::exchange(field_, -1);
      if (f < 0) return true;  // an unknown key's value
      if (f == 0) return false;  // databases must be an array
      return assign_text(result.min_client_version, v);
    }
    if (where_ == Where::Entry) {
      const int f = std::exchange(field_, -1);
      if (f < 0) return true;
      return assign_entry(f, v);
    }
    return false;  // a scalar at the top or inside databases
  }

  static bool assign_text(std::optional<std::string>& out, Scalar& v) {
    if (v.type == Scalar::Type::Null) {
      out.reset();
      return true;
    }
    if (v.type != Scalar::Type::String) return false;
    out = std::move(v.s);
    return true;
  }

  static bool assign_text(std::string& out, Scalar& v) {
    if (v.type != Scalar::Type::String) return false;
    out = std::move(v.s);
    return true;
  }

  // A count: a whole number written without fraction or exponent, 0 to
  // 2^64-1. nlohmann reports only negative numbers (and -0) as signed.
  static bool assign_count(std::uint64_t& out, const Scalar& v) {
    if (v.type == Scalar::Type::Unsigned) {
      out = v.u;
      return true;
    }
    if (v.type == Scalar::Type::Signed && v.i == 0) {
      out = 0;
      return true;
    }
    return false;
  }

  static bool assign_count(std::optional<std::uint64_t>& out, const Scalar& v) {
    if (v.type == Scalar::Type::Null) {
      out.reset();
      return true;
    }
    std::uint64_t n = 0;
    if (!assign_count(n, v)) return false;
    out = n;
    return true;
  }

  static bool assign_number(double& out, const Scalar& v) {
    switch (v.type) {
      case Scalar::Type::Unsigned: out = static_cast<double>(v.u); return true;
      case Scalar::Type::Signed: out = static_cast<double>(v.i); return true;
      case Scalar::Type::Float: out = v.f; return true;
      default: return false;
    }
  }

  bool assign_entry(int f, Scalar& v) {
    RemoteLibrary& e = entry_;
    switch (f) {
      case 0: return assign_text(e.key, v);
      case 1: return assign_text(e.db_id, v);
      case 2: return assign_text(e.version, v);
      case 3: return assign_text(e.filename, v);
      case 4: return assign_text(e.description, v);
      case 5: return assign_count(e.size_bytes, v);
      case 6: return assign_number(e.size_mb, v);
      case 7: return assign_text(e.updated_at, v);
      case 8: return assign_text(e.schema_version, v);
      case 9: return assign_text(e.min_client_version, v);
      case 10: return assign_text(e.download_url, v);
      case 11: return assign_count(e.parts_total, v);
      case 12: return assign_count(e.devices, v);
      case 13: return assign_count(e.components, v);
      case 14: return assign_count(e.models, v);
      case 15: return assign_count(e.parts_with_cad, v);
      case 16: return assign_count(e.parts_basic, v);
      case 17: return assign_count(e.parts_preferred, v);
      case 18: return assign_count(e.parts_ok, v);
      case 19: return assign_count(e.parts_not_found, v);
      default: return false;
    }
  }

  Where where_ = Where::Top;
  int field_ = -1;  // the listed key whose value comes next, -1 for none or unknown
  int skip_depth_ = 0;  // nesting inside an unknown key's object or array
  RemoteLibrary entry_;
  std::bitset<kEntryFields.size()> seen_;
  bool seen_databases_ = false;
  bool seen_min_client_ = false;
};

}  // namespace

Result<LibraryMetadata> decode_metadata(std::string_view body) {
  const auto decode_error = [] { return fail(std::string(http::kDecodeError)); };
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return decode_error();
  MetadataSax sax;
  bool parsed = false;
  try {
    parsed = json::sax_parse(body.begin(), body.end(), &sax, json::input_format_t::json, true);
  } catch (const json::exception&) {
    return decode_error();
  }
  if (!parsed || !sax.complete) return decode_error();
  return std::move(sax.result);
}

Result<LibraryMetadata> fetch_metadata() {
  constexpr std::string_view kEndpoint = "/metadata.json";
  const logging::Stopwatch stopwatch;
  http::Request request;
  request.url = endpoints().api_base + std::string(kEndpoint);

  std::string body;
  bool head_seen = false;
  auto status = http::stream(
      request,
      [&](const http::Head& head) {
        head_seen = true;
        logging::debug(logging::kDownload, "fetched",
                       {logging::text("endpoint", std::string(kEndpoint)),
                        logging::display("status", head.status),
                        logging::display("elapsed_ms", stopwatch.elapsed_ms())});
        return http::Next::Continue;
      },
      [&](std::string_view chunk) {
        body.append(chunk);
        return http::Next::Continue;
      });
  if (!status) return fail(status.error());
  if (!head_seen) return fail(std::string(http::kDecodeError));
  return decode_metadata(body);
}

std::vector<std::uint64_t> parse_version(std::string_view text) {
  std::vector<std::uint64_t> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    std::uint64_t value = 0;
    bool overflow = false;
    for (char c : piece) {
      if (c < '0' || c > '9') break;
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      if (value > (UINT64_MAX - digit) / 10) {
        overflow = true;
        break;
      }
      value = value * 10 + digit;
    }
    pieces.push_back(overflow ? 0 : value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return pieces;
}

bool version_lt(std::string_view a, std::string_view b) {
  const auto pa = parse_version(a);
  const auto pb = parse_version(b);
  const std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = i < pa.size() ? pa[i] : 0;
    const std::uint64_t y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y;
  }
  return false;
}

std::optional<std::string> max_version(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a && b) return version_lt(*a, *b) ? b : a;
  return a ? a : b;
}

std::string library_display_name(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kKnown = {{
      {"qm-search", "JLCPCB Full Catalog"},
      {"qm-catalog", "QuillMar Catalog"},
      {"qm-catalog-jlc", "QuillMar Catalog (JLCPCB only)"},
      {"qm-catalog-top100k", "QuillMar Catalog (Top 100k)"},
      {"quillmar-search", "QuillMar Catalog"},
  }};
  for (const auto& [known, name] : kKnown) {
    if (known == key) return std::string(name);
  }

  std::string name;
  std::size_t start = 0;
  while (true) {
    const std::size_t sep = key.find_first_of("-_", start);
    const std::string_view piece = key.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (start > 0) name += ' ';
    if (!piece.empty()) {
      // The first character's full upper-case mapping (ß gives SS); keys
      // come from decoded JSON, so they are valid UTF-8.
      const char* next = g_utf8_find_next_char(piece.data(), piece.data() + piece.size());
      const std::size_t first_len = next ? static_cast<std::size_t>(next - piece.data()) : piece.size();
      gchar* upper = g_utf8_strup(piece.data(), static_cast<gssize>(first_len));
      name += upper;
      g_free(upper);
      name.append(piece.substr(first_len));
    }
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  return name;
}

}  // namespace qm
