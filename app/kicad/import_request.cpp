/*
 * Checks the names and texts of an import request, reads the number out of an LCSC id, and turns
 * results into JSON and the program's output into a message. check_import_request runs its checks
 * in order and returns the first failure. Blank text is judged by trim_blanks, which knows Unicode
 * white space in UTF-8 and also cleans the id for numeric_lcsc. The functions keep no state and
 * touch no files.
 */
#include "app/kicad/import_request.h"

#include <cctype>
#include <charconv>

namespace qm {
namespace {

bool is_ascii_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Unicode white space other than ASCII, as UTF-8: NEL, NBSP, U+1680,
// U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000.
std::size_t blank_length_at(std::string_view s, std::size_t i) {
  // Bytes past the end read as 0, which matches no pattern, so a sequence cut short at the end is
  // not taken for a blank.
  auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (is_ascii_blank(b(0))) return 1;
  if (b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
  if (b(0) == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;
  if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
  if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  return 0;
}

// Tries the last one, two and three bytes, and accepts only a blank that fills them exactly. For a
// trailing NBSP, A0 alone fails and C2 A0 gives 2.
std::size_t blank_length_before(std::string_view s, std::size_t end) {
  for (std::size_t n = 1; n <= 3 && n <= end; ++n) {
    if (blank_length_at(s, end - n) == n) return n;
  }
  return 0;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool is_reserved_device_name(std::string_view stem) {
  std::string up = upper_ascii(stem);
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL") return true;
  // Exactly four characters with a digit from 1 to 9: "com1" is reserved, "COM0" and "COM10" are
  // not.
  return up.size() == 4 && (up.rfind("COM", 0) == 0 || up.rfind("LPT", 0) == 0) && up[3] >= '1' && up[3] <= '9';
}

}  // namespace

Json to_json(const ImportResult& result) {
  Json out = Json::object();
  out["success"] = result.success;
  out["message"] = result.message;
  return out;
}

// The result is a view into the caller's text and must not outlive it. Text of nothing but blanks
// gives an empty view.
std::string_view trim_blanks(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    std::size_t n = blank_length_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    std::size_t n = blank_length_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

Status check_scope(const std::string& scope) {
  if (scope == "project" || scope == "global") return ok_status();
  return fail("Invalid scope: " + scope);
}

// `kind` serves only the error message.
Status check_lib_item_name(std::string_view kind, const std::string& name) {
  auto invalid = [&] { return fail("Invalid " + std::string(kind) + " name: " + name); };
  if (name.empty()) return invalid();
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return invalid();
  if (name.find("..") != std::string::npos) return invalid();
  // A leading dash would let the name pass for an option on the program's command line.
  if (name[0] == '-') return invalid();
  // A name travels as a program argument and a file name, both of which end
  // at NUL; no control character (DEL included) has a place in a library
  // item's name.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return invalid();
  }
  // The stem ends at the first dot, so "con.x" is refused like "con". Without a dot, npos makes
  // the whole name the stem.
  std::string_view stem = std::string_view(name).substr(0, name.find('.'));
  if (!stem.empty() && is_reserved_device_name(stem)) return invalid();
  return ok_status();
}

Status check_import_request(const ImportRequest& request) {
  if (auto s = check_scope(request.scope); !s) return s;
  if (auto s = check_lib_item_name("symbol", request.symbol_name); !s) return s;
  if (auto s = check_lib_item_name("footprint", request.footprint_name); !s) return s;
  if (trim_blanks(request.symbol_text).empty()) return fail("No symbol content to import");
  if (trim_blanks(request.footprint_text).empty()) return fail("No footprint content to import");
  return ok_status();
}

// Any number of leading C's is dropped, then one sign is allowed: "CC12" gives 12, "C12x" and "C"
// give nothing.
std::optional<std::int64_t> numeric_lcsc(std::string_view lcsc_id) {
  std::string_view rest = trim_blanks(lcsc_id);
  while (!rest.empty() && (rest.front() == 'C' || rest.front() == 'c')) rest.remove_prefix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes a minus but no plus, so the sign was cut off above and only a minus is put
  // back.
  std::string digits = (negative ? "-" : "") + std::string(rest);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for 64 bits ends here and gives nothing, not a clipped value.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string success_message(const std::string& lcsc_id, std::string_view stdout_text) {
  // Parsing without exceptions: output that is not a JSON object counts as an empty one, and the
  // message is still built, with empty names.
  Json answer = Json::parse(stdout_text, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) answer = Json::object();
  auto text_member = [&](const char* key) -> std::string {
    auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string message = "Imported " + lcsc_id + " \xE2\x80\x94 symbol: " + text_member("symbol") +
                        ", footprint: " + text_member("footprint");
  if (auto hint = answer.find("restart_hint"); hint != answer.end() && hint->is_string()) {
    message += "\n" + hint->get<std::string>();
  }
  if (auto warnings = answer.find("warnings"); warnings != answer.end() && warnings->is_array()) {
    for (const auto& w : *warnings) {
      // Entries that are not strings are skipped, and the others keep their order.
      if (w.is_string()) message += "\nWarning: " + w.get<std::string>();
    }
  }
  return message;
}

}  // namespace qm
