// Strict decoding of the release record (see release_record.h).
#include "app/update/release_record.h"

#include "app/common/build_info.h"
#include "app/common/json_text.h"
#include "app/update/minisign.h"

namespace qm::update {
namespace {

// Turns the release server's JSON text into a ReleaseRecord, or into an error naming the key at
// fault. parse_release_record reads the text into a document, then runs check_fields with a field
// table twice, over the record and over the one platform entry it wants. The values are taken out
// only after their table has passed, so the at() and get() calls rely on that order.
enum class Kind { text, optional_text, object };

struct Field {
  std::string_view name;
  Kind kind;
};

constexpr Field kRecordFields[] = {{"version", Kind::text},
                                   {"notes", Kind::optional_text},
                                   {"pub_date", Kind::optional_text},
                                   {"platforms", Kind::object}};
constexpr Field kPlatformFields[] = {{"url", Kind::text}, {"signature", Kind::text}};

Error invalid(const std::string& reason) { return fail("invalid release record: " + reason); }

// An empty `where` stands for the record itself and gives the bare key; "platforms.linux-x86_64"
// with "url" gives "platforms.linux-x86_64.url".
std::string path(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// Checks `object`'s listed members: first that none is given twice in
// `object` itself, then their values; the first failure names the key.
// Members not listed are passed over whatever they hold.
template <std::size_t N>
Status check_fields(const Json& object, const Field (&fields)[N], const std::string& where,
                    const JsonDocument& document) {
  if (!object.is_object()) return invalid((where.empty() ? std::string("the record") : where) + " is not an object");
  for (const Field& field : fields) {
    if (document.repeated(object, field.name)) return invalid("repeated key \"" + path(where, field.name) + "\"");
  }
  for (const Field& field : fields) {
    auto it = object.find(std::string(field.name));
    const std::string name = path(where, field.name);
    // Null counts as absent, so a null version is reported as missing, not as a wrong type.
    if (it == object.end() || it->is_null()) {
      if (field.kind == Kind::optional_text) continue;
      return invalid("missing " + name);
    }
    // Both text kinds need a string here; an absent or null optional one has already been let
    // through above.
    bool right = field.kind == Kind::object ? it->is_object() : it->is_string();
    if (!right) return invalid(name + " has the wrong type");
  }
  return ok_status();
}

// Run check_fields first: get() expects a string, and a number here would not be caught.
std::optional<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

bool is_dotted_version(std::string_view text) {
  // True only just after a digit, so a dot needs a digit before it and the text must end in one:
  // "1..2" stops at the second dot, while "1." and empty text end with false.
  bool digit_before = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit_before = true;
    } else if (c == '.' && digit_before) {
      digit_before = false;
    } else {
      return false;
    }
  }
  return digit_before;
}

std::string platform_key() { return std::string(build::kOs) + "-" + build::kArch; }

Result<ReleaseRecord> parse_release_record(std::string_view text, const std::string& platform) {
  // Whole numbers beyond 64 bits become doubles, as the record is also
  // kept as received.
  JsonRead read = read_json_document(text, {.keep_big_integers = false});
  if (!read) {
    const JsonReadFailure& failure = read.failure();
    switch (failure.kind) {
      case JsonReadFailure::Kind::byte_order_mark: return invalid("a byte-order mark");
      case JsonReadFailure::Kind::syntax: return invalid(failure.parser_message);
      case JsonReadFailure::Kind::too_deep: return invalid(failure.reason());
    }
  }
  const JsonDocument& document = read.document();
  const Json& record = document.root;
  if (auto checked = check_fields(record, kRecordFields, "", document); !checked) return checked.error();
  ReleaseRecord out;
  out.version = record.at("version").get<std::string>();
  if (!is_dotted_version(out.version)) return invalid("version \"" + out.version + "\" is not a version");
  out.notes = optional_text(record, "notes");
  out.pub_date = optional_text(record, "pub_date");
  // Of the platforms, only this build's entry is read.
  const Json& platforms = record.at("platforms");
  const std::string where = "platforms." + platform;
  // The platform is known only at run time, so no table can list it and its repeat check is made
  // here.
  if (document.repeated(platforms, platform)) return invalid("repeated key \"" + where + "\"");
  auto entry = platforms.find(platform);
  if (entry == platforms.end()) return invalid("no package for " + platform);
  // A null entry is found, then refused here as not an object.
  if (auto checked = check_fields(*entry, kPlatformFields, where, document); !checked) return checked.error();
  out.url = entry->at("url").get<std::string>();
  if (!base64_decode(entry->at("signature").get<std::string>(), out.signature)) {
    return invalid(where + ".signature is not base64");
  }
  // Moved last, since `record`, `platforms` and `entry` all refer into this root.
  out.raw = std::move(read.document().root);
  return out;
}

}  // namespace qm::update
