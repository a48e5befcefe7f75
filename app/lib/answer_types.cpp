// Writing page types as TypeScript (see answer_types.h).
#include "app/lib/answer_types.h"

#include <cassert>
#include <vector>

#include "app/common/json_describe.h"
#include "app/db/spec_filter.h"
#include "app/state/config_keys.h"

namespace qm {
namespace {

// The records under `type`, each once, in the order first met.
void collect_records(const PageType& type, std::vector<const PageType*>& records) {
  // Only records get a declaration of their own. Lists, maps and nullables are looked through by
  // way of inner, and a type without an inner ends the walk.
  if (type.form != PageType::Form::record) {
    if (type.inner) collect_records(*type.inner, records);
    return;
  }
  for (const PageType* known : records) {
    if (known->name == type.name) {
      // This compares the functions that yield the members, not the members themselves.
      assert(known->fields == type.fields && "two records of one name in the answers");
      return;
    }
  }
  // The record is added before its members are visited. That puts a holder ahead of the records
  // inside it, and a record that leads back to itself stops at the search above instead of
  // recursing forever. The list keeps addresses, so the page types must outlive it.
  records.push_back(&type);
  for (const PageField& field : type.fields()) {
    assert(field.type && "a written record member without a page type");
    collect_records(*field.type, records);
  }
}

// A name not listed here fits no value, so a new named type needs a line here before check_answer
// can accept it.
bool is_named(const Json& value, std::string_view name) {
  if (name == "string") return value.is_string();
  if (name == "number") return value.is_number();
  if (name == "boolean") return value.is_boolean();
  if (name == "null") return value.is_null();
  if (name == "unknown") return true;
  return false;
}

// Walks value and type side by side and returns at the first misfit. The path grows on the way
// down: the first element of member leaves is checked as $.leaves[0].
Status check_at(const Json& value, const PageType& type, const std::string& path) {
  auto mismatch = [&] {
    return fail(path + ": expected " + page_type_text(type) + ", found " + std::string(json_kind_name(value)));
  };
  switch (type.form) {
    case PageType::Form::named: return is_named(value, type.name) ? ok_status() : mismatch();
    // A value that is neither null nor a fit is reported against the inner type: false for string
    // | null gives "expected string".
    case PageType::Form::nullable: return value.is_null() ? ok_status() : check_at(value, *type.inner, path);
    case PageType::Form::list:
      if (!value.is_array()) return mismatch();
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (Status st = check_at(value[i], *type.inner, path + "[" + std::to_string(i) + "]"); !st) return st;
      }
      return ok_status();
    case PageType::Form::map:
      if (!value.is_object()) return mismatch();
      for (const auto& [key, item] : value.items()) {
        // Dumping the key as JSON quotes and escapes it, so key k adds ["k"] to the path.
        if (Status st = check_at(item, *type.inner, path + "[" + Json(key).dump() + "]"); !st) return st;
      }
      return ok_status();
    case PageType::Form::record: {
      if (!value.is_object()) return mismatch();
      const std::vector<PageField> fields = type.fields();
      // The type's members are checked first, in field order, so a missing or misfit member is
      // reported before a surplus one.
      for (const PageField& field : fields) {
        const auto member = value.find(std::string(field.key));
        if (member == value.end()) {
          // Only leaving the member out is excused. When it is there, its plain type applies, and
          // a null fails.
          if (field.absent_when_none) continue;
          return fail(path + ": missing member `" + std::string(field.key) + "`");
        }
        if (Status st = check_at(*member, *field.type, path + "." + std::string(field.key)); !st) return st;
      }
      for (const auto& [key, item] : value.items()) {
        bool known = false;
        for (const PageField& field : fields) known = known || field.key == key;
        if (!known) return fail(path + ": member `" + key + "` is not in " + std::string(type.name));
      }
      return ok_status();
    }
  }
  // Every case above returns, so this is left for a form outside them, which fits nothing.
  return mismatch();
}

// The page type of an argument kind that is a record, or null.
const PageType* record_argument_type(ArgKind kind) {
  // For filter_list this is the list type, and collect_records finds SpecFilter inside it. A new
  // kind that carries a record needs a case here, or the record is declared only if an answer,
  // plugin or event holds it.
  switch (kind) {
    case ArgKind::configuration: return page_type_of<AppConfig>;
    case ArgKind::filter_list: return page_type_of<std::vector<SpecFilter>>;
    default: return nullptr;
  }
}

}  // namespace

Status check_answer(const Json& value, const PageType& type) { return check_at(value, type, "$"); }

std::string page_type_text(const PageType& type) {
  switch (type.form) {
    case PageType::Form::named:
    case PageType::Form::record: return std::string(type.name);
    case PageType::Form::nullable: return page_type_text(*type.inner) + " | null";
    case PageType::Form::list: {
      // For a list of optional strings the inner text is "string | null"; without parentheses,
      // string | null[] would mean a string or a list of nulls. The search sees the whole text, so
      // a map with a union among its values gets them too, with the same meaning.
      std::string inner = page_type_text(*type.inner);
      // An element type with a union in it takes parentheses before [].
      if (inner.find(" | ") != std::string::npos) inner = "(" + inner + ")";
      return inner + "[]";
    }
    case PageType::Form::map: return "Record<string, " + page_type_text(*type.inner) + ">";
  }
  return "unknown";
}

std::string answer_types_ts(std::span<const CommandInfo> commands, std::span<const PluginInfo> plugins,
                            std::span<const EventInfo> events) {
  std::vector<const PageType*> records;
  for (const CommandInfo& command : commands) {
    assert(command.answer.type && "a command row without an answer type");
    collect_records(*command.answer, records);
  }
  // A loop of its own, so that records met only as arguments follow those of all the answers.
  for (const CommandInfo& command : commands) {
    for (const ArgSpec& arg : command.args.specs()) {
      if (const PageType* type = record_argument_type(arg.kind)) collect_records(*type, records);
    }
  }
  for (const PluginInfo& plugin : plugins) {
    assert(plugin.answer.type && "a plugin row without an answer type");
    collect_records(*plugin.answer, records);
  }
  for (const EventInfo& event : events) {
    assert(event.payload && "an event row without a payload type");
    collect_records(*event.payload, records);
  }
  std::string out;
  for (const PageType* record : records) {
    // A type literal, not an interface: it stays assignable to an index
    // signature (the page reads some records as loose maps).
    out += "export type " + std::string(record->name) + " = {\n";
    for (const PageField& field : record->fields()) {
      // The two kinds of optional member differ here: one left out when empty gives "note?:
      // string", one written as null gives "size: number | null".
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
  // Plugin and event names become quoted keys and may hold characters a bare key cannot. Command
  // names are written bare above, so they must be valid TypeScript identifiers.
  const auto quoted = [](std::string_view name) { return Json(std::string(name)).dump(); };
  if (!plugins.empty()) {
    out += "\nexport interface PluginAnswers {\n";
    for (const PluginInfo& plugin : plugins) {
      out += "  " + quoted(plugin.name) + ": " + page_type_text(*plugin.answer) + ";\n";
    }
    out += "}\n";
  }
  if (!events.empty()) {
    out += "\nexport interface EventPayloads {\n";
    for (const EventInfo& event : events) out += "  " + quoted(event.name) + ": " + page_type_text(*event.payload) + ";\n";
    out += "}\n";
  }
  return out;
}

}  // namespace qm
