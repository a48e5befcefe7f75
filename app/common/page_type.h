#pragma once

// How the page's TypeScript sees a value the back end writes: a named type
// ("string", "number", "boolean", "null"), a record's interface (its written
// members in writing order), or a type made from another one (T | null, T[],
// Record<string, T>). Each JSON codec carries its value's page type
// (json_fields.h), each record's field rows point at their members' types,
// and each command row at its answer's (command_table.h); qm-command-table
// writes the page's answer interfaces from them (answer_types.h), so the
// page keeps no copy of a record's members.

#include <string_view>
#include <vector>

namespace qm {

struct PageField;

struct PageType {
  enum class Form {
    named,     // `name` is the TypeScript type itself
    record,    // an interface called `name`, with `fields()` as its members
    nullable,  // `inner` or null
    list,      // an array of `inner`
    map,       // an object of `inner` values under any text keys
  };
  Form form = Form::named;
  std::string_view name = {};
  const PageType* inner = nullptr;
  // The record's members in the order they are written.
  std::vector<PageField> (*fields)() = nullptr;
};

// One written member of a record.
struct PageField {
  std::string_view key;
  const PageType* type = nullptr;
  // Written only when it has a value (`key?: T`, `type` then being the
  // value's own type); otherwise always written.
  bool absent_when_none = false;
};

inline constexpr PageType kPageString{PageType::Form::named, "string"};
inline constexpr PageType kPageNumber{PageType::Form::named, "number"};
inline constexpr PageType kPageBoolean{PageType::Form::named, "boolean"};
// The answer of a command that answers nothing.
inline constexpr PageType kPageNull{PageType::Form::named, "null"};
// A value of any JSON kind, which its reader on the page checks itself.
inline constexpr PageType kPageUnknown{PageType::Form::named, "unknown"};
// A number written as null when it is not finite.
inline constexpr PageType kPageFiniteOrNull{PageType::Form::nullable, {}, &kPageNumber};

// The record type's name in texts is "struct Name"; its interface is "Name".
constexpr std::string_view page_record_name(std::string_view text_name) {
  constexpr std::string_view kPrefix = "struct ";
  return text_name.substr(0, kPrefix.size()) == kPrefix ? text_name.substr(kPrefix.size()) : text_name;
}

}  // namespace qm
