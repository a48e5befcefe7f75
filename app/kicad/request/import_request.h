#pragma once

// What an import asks for, the checks made before anything is written, and
// the user's message built from the import program's answer. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/closed_words.h"
#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/common/result.h"

namespace qm {

inline constexpr std::string_view kImportLibName = "quillmar-parts";

// Where an import puts the part: the project's own library or KiCad's
// global one. "project" and "global" on the command line and from the page.
enum class ImportScope { project, global };

// The scopes' texts in the enum's order (the command rows carry them too).
inline constexpr std::string_view kImportScopeWords[] = {"project", "global"};

// What an import for another scope fails with, followed by the scope as
// received ("Invalid scope: Global"); the command's argument reader refuses
// it before the body runs.
inline constexpr std::string_view kInvalidScope = "Invalid scope: ";

std::string_view to_string(ImportScope scope);

// The scope `text` names exactly ("Global" names none).
std::optional<ImportScope> parse_import_scope(std::string_view text);

// The request as the page sends it, its scope already read.
struct ImportRequest {
  std::string lcsc_id;
  ImportScope scope = ImportScope::project;
  std::optional<std::string> project_dir;
  std::string symbol_text;
  std::string symbol_name;
  std::string footprint_text;
  std::string footprint_name;
  bool has_model = false;
};

struct ImportResult {
  bool success = false;
  std::string message;
};

template <>
struct JsonRecord<ImportResult> {
  static constexpr std::string_view name = "struct ImportResult";
  static std::span<const JsonField<ImportResult>> fields();
};

// {success, message}.
Json to_json(const ImportResult& result);

// "Invalid <kind> name: <name>" for an empty name, ".", "/", "\", ":",
// "..", a leading "-", a control character, White_Space at either end, or a
// stem (before the first ".") that Windows reserves for devices (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9; any case); a name that is not valid UTF-8 gives
// "Invalid <kind> name: <name with U+FFFD> (not valid UTF-8)". The page
// keeps a copy of this rule (ui/src/lib/kicad/itemName.ts); both are held
// to the one case table lib_item_name_cases.json.
Status check_lib_item_name(std::string_view kind, const std::string& name);

// Checks names and contents, in that order, before any side effect (the
// scope was read, and a word naming none refused, with the arguments); the
// request's scope once every check passed.
Result<ImportScope> check_import_request(const ImportRequest& request);

// The part number for the model download: blanks trimmed, every leading
// "C"/"c" removed, the rest a signed 64-bit decimal number.
std::optional<std::int64_t> numeric_lcsc(std::string_view lcsc_id);

// The user's message for a program that exited with 0 and printed
// `stdout_text` (its answer, import_answer.h).
std::string success_message(const std::string& lcsc_id, std::string_view stdout_text);

}  // namespace qm
