#include "app/kicad/request/import_request.h"

#include <cctype>

#include "app/kicad/request/import_answer.h"
#include "app/common/part_number.h"
#include "app/common/text.h"
#include "app/common/utf8.h"

namespace qm {
namespace {

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool is_reserved_device_name(std::string_view stem) {
  std::string up = upper_ascii(stem);
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL") return true;
  return up.size() == 4 && (up.rfind("COM", 0) == 0 || up.rfind("LPT", 0) == 0) && up[3] >= '1' && up[3] <= '9';
}

}  // namespace

std::span<const JsonField<ImportResult>> JsonRecord<ImportResult>::fields() {
  static constexpr JsonField<ImportResult> kFields[] = {
      json_field<&ImportResult::success>("success"),
      json_field<&ImportResult::message>("message"),
  };
  return kFields;
}

Json to_json(const ImportResult& result) { return JsonCodec<ImportResult>::write(result); }

std::string_view to_string(ImportScope scope) { return word_text(kImportScopeWords, scope); }

std::optional<ImportScope> parse_import_scope(std::string_view text) {
  return word_value<ImportScope>(kImportScopeWords, text);
}

Status check_lib_item_name(std::string_view kind, const std::string& name) {
  auto invalid = [&] { return fail("Invalid " + std::string(kind) + " name: " + name); };
  if (name.empty() || name == ".") return invalid();
  // ":" separates the library from the item in KiCad's links.
  if (name.find_first_of("/\\:") != std::string::npos) return invalid();
  if (name.find("..") != std::string::npos) return invalid();
  if (name[0] == '-') return invalid();
  // A name travels as a program argument and a file name, both of which end
  // at NUL; no control character (DEL included) has a place in a library
  // item's name.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return invalid();
  }
  // The name is written into KiCad's text files, which are UTF-8; a stray
  // byte would make them unreadable there. The message shows it replaced.
  if (!utf8::is_valid(name)) {
    return fail("Invalid " + std::string(kind) + " name: " + utf8::to_text_lossy(name) + " (not valid UTF-8)");
  }
  // Blanks at either end do not survive KiCad's reading of a link.
  if (trim_white_space(name).size() != name.size()) return invalid();
  std::string_view stem = std::string_view(name).substr(0, name.find('.'));
  if (!stem.empty() && is_reserved_device_name(stem)) return invalid();
  return ok_status();
}

Result<ImportScope> check_import_request(const ImportRequest& request) {
  if (auto s = check_lib_item_name("symbol", request.symbol_name); !s) return s.error();
  if (auto s = check_lib_item_name("footprint", request.footprint_name); !s) return s.error();
  if (trim_white_space(request.symbol_text).empty()) return fail("No symbol content to import");
  if (trim_white_space(request.footprint_text).empty()) return fail("No footprint content to import");
  return request.scope;
}

std::optional<std::int64_t> numeric_lcsc(std::string_view lcsc_id) {
  // Laxer than a typed part number on purpose: every "C" goes, a sign stays.
  return parse_int64(without_leading_c(trim_white_space(lcsc_id), LeadingC::every));
}

std::string success_message(const std::string& lcsc_id, std::string_view stdout_text) {
  // An answer that cannot be read names nothing; the message still says
  // the import happened.
  const ImportAnswer answer = read_import_answer(stdout_text);
  std::string message =
      "Imported " + lcsc_id + " \xE2\x80\x94 symbol: " + answer.symbol + ", footprint: " + answer.footprint;
  if (answer.restart_hint) message += "\n" + *answer.restart_hint;
  for (const std::string& warning : answer.warnings) message += "\nWarning: " + warning;
  return message;
}

}  // namespace qm
