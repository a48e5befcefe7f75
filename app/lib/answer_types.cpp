// Writing page types as TypeScript (see answer_types.h).
#include "app/lib/answer_types.h"

#include <cassert>
#include <vector>

namespace qm {
namespace {

// The records under `type`, each once, in the order first met.
void collect_records(const PageType& type, std::vector<const PageType*>& records) {
  if (type.form != PageType::Form::record) {
    if (type.inner) collect_records(*type.inner, records);
    return;
  }
  for (const PageType* known : records) {
    if (known->name == type.name) {
      assert(known->fields == type.fields && "two records of one name in the answers");
      return;
    }
  }
  records.push_back(&type);
  for (const PageField& field : type.fields()) {
    assert(field.type && "a written record member without a page type");
    collect_records(*field.type, records);
  }
}

}  // namespace

std::string page_type_text(const PageType& type) {
  switch (type.form) {
    case PageType::Form::named:
    case PageType::Form::record: return std::string(type.name);
    case PageType::Form::nullable: return page_type_text(*type.inner) + " | null";
    case PageType::Form::list: {
      std::string inner = page_type_text(*type.inner);
      // An element type with a union in it takes parentheses before [].
      if (inner.find(" | ") != std::string::npos) inner = "(" + inner + ")";
      return inner + "[]";
    }
    case PageType::Form::map: return "Record<string, " + page_type_text(*type.inner) + ">";
  }
  return "unknown";
}

std::string answer_types_ts(std::span<const CommandInfo> commands) {
  std::vector<const PageType*> records;
  for (const CommandInfo& command : commands) {
    assert(command.answer && "a command row without an answer type");
    collect_records(*command.answer, records);
  }
  std::string out;
  for (const PageType* record : records) {
    // A type literal, not an interface: it stays assignable to an index
    // signature (the page reads some records as loose maps).
    out += "export type " + std::string(record->name) + " = {\n";
    for (const PageField& field : record->fields()) {
      out += "  " + std::string(field.key) + (field.absent_when_none ? "?: " : ": ") + page_type_text(*field.type) +
             ";\n";
    }
    out += "};\n\n";
  }
  out += "export interface CommandAnswers {\n";
  for (const CommandInfo& command : commands) {
    out += "  " + std::string(command.name) + ": " + page_type_text(*command.answer) + ";\n";
  }
  out += "}\n";
  return out;
}

}  // namespace qm
