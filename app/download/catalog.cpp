// The library catalog: strict decoding of metadata.json as tables on the
// strict JSON layer (a repeated listed key, a byte-order mark or trailing
// text fail), the catalog request, and version texts and display names.
#include "app/download/catalog.h"

#include <glib.h>

#include <array>
#include <chrono>

#include "app/common/json_fields.h"
#include "app/download/http_client.h"
#include "app/logging/log.h"

namespace qm {

namespace {

// A count: a whole number written without fraction or exponent, 0 to
// 2^64-1. nlohmann reports only negative numbers (and -0) as signed.
std::optional<std::uint64_t> count_of(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() == 0) return 0;
  return std::nullopt;
}

// Every failure reads the same to the caller, so the rows' own texts are
// never shown.
Error not_decodable() { return fail(std::string(http::kDecodeError)); }

template <std::uint64_t RemoteLibrary::*Member>
constexpr JsonField<RemoteLibrary> count_field(std::string_view key) {
  return {key, true, [](const Json& v, RemoteLibrary& entry, const JsonDocument*) -> Status {
            auto n = count_of(v);
            if (!n) return not_decodable();
            entry.*Member = *n;
            return ok_status();
          }};
}

template <std::optional<std::uint64_t> RemoteLibrary::*Member>
constexpr JsonField<RemoteLibrary> optional_count_field(std::string_view key) {
  return {key, false, [](const Json& v, RemoteLibrary& entry, const JsonDocument*) -> Status {
            if (v.is_null()) {
              (entry.*Member).reset();
              return ok_status();
            }
            auto n = count_of(v);
            if (!n) return not_decodable();
            entry.*Member = *n;
            return ok_status();
          }};
}

// RemoteLibrary's keys, in declaration order. description is a text that may
// be absent (then "") but not null.
constexpr std::array<JsonField<RemoteLibrary>, 20> kEntryFields = {{
    json_field<&RemoteLibrary::key>("key", true),
    json_field<&RemoteLibrary::db_id>("db_id"),
    json_field<&RemoteLibrary::version>("version"),
    json_field<&RemoteLibrary::filename>("filename", true),
    json_field<&RemoteLibrary::description>("description"),
    count_field<&RemoteLibrary::size_bytes>("size_bytes"),
    json_field<&RemoteLibrary::size_mb>("size_mb", true),
    json_field<&RemoteLibrary::updated_at>("updated_at", true),
    json_field<&RemoteLibrary::schema_version>("schema_version"),
    json_field<&RemoteLibrary::min_client_version>("min_client_version"),
    json_field<&RemoteLibrary::download_url>("download_url", true),
    optional_count_field<&RemoteLibrary::parts_total>("parts_total"),
    optional_count_field<&RemoteLibrary::devices>("devices"),
    optional_count_field<&RemoteLibrary::components>("components"),
    optional_count_field<&RemoteLibrary::models>("models"),
    optional_count_field<&RemoteLibrary::parts_with_cad>("parts_with_cad"),
    optional_count_field<&RemoteLibrary::parts_basic>("parts_basic"),
    optional_count_field<&RemoteLibrary::parts_preferred>("parts_preferred"),
    optional_count_field<&RemoteLibrary::parts_ok>("parts_ok"),
    optional_count_field<&RemoteLibrary::parts_not_found>("parts_not_found"),
}};

}  // namespace

template <>
struct JsonRecord<RemoteLibrary> {
  static constexpr std::string_view name = "struct RemoteLibrary";
  static std::span<const JsonField<RemoteLibrary>> fields() { return kEntryFields; }
};

namespace {

constexpr std::array<JsonField<LibraryMetadata>, 2> kMetaFields = {{
    json_field<&LibraryMetadata::databases>("databases", true),
    json_field<&LibraryMetadata::min_client_version>("min_client_version"),
}};

}  // namespace

Result<LibraryMetadata> decode_metadata(std::string_view body) {
  // Numbers are taken as a plain parse gives them: a whole number beyond 64
  // bits is a floating-point size_mb, and no count.
  JsonRead read = read_json_document(body, {.keep_big_integers = false});
  if (!read || !read.document().root.is_object()) return not_decodable();
  LibraryMetadata metadata;
  const JsonDocument& document = read.document();
  if (!read_json_fields(std::span<const JsonField<LibraryMetadata>>(kMetaFields), document.root, metadata, &document))
    return not_decodable();
  return metadata;
}

Result<LibraryMetadata> fetch_metadata(const std::string& api_base) {
  constexpr std::string_view kEndpoint = "/metadata.json";
  const logging::Stopwatch stopwatch;
  http::Request request;
  request.url = api_base + std::string(kEndpoint);

  bool head_seen = false;
  auto answer = http::fetch(request, [&](const http::Head& head) {
    head_seen = true;
    logging::debug(logging::kDownload, "fetched",
                   {logging::text("endpoint", std::string(kEndpoint)), logging::display("status", head.status),
                    logging::display("elapsed_ms", stopwatch.elapsed_ms())});
    return http::Next::proceed;
  });
  if (!answer) return answer.error();
  if (!head_seen) return fail(std::string(http::kDecodeError));
  const long answered = answer->head.status;
  auto decoded = decode_metadata(answer->body);
  // A catalog is read whatever the status; an error page that is no catalog
  // says which error it was.
  if (!decoded && (answered < 200 || answered > 299)) {
    return fail(decoded.error().message + ": the catalog answered HTTP " + http::status_text(answered));
  }
  return decoded;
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
