#include "tools/quillmar-import/lib_table.h"

#include "tools/quillmar-import/sexpr_scan.h"

namespace qm::import_tool {
namespace {

std::string entry_text(const TableEntry& entry) {
  return "(lib (name " + quote(entry.name) + ")(type \"KiCad\")(uri " + quote(entry.uri) + ")(options \"\")(descr " +
         quote(entry.description) + "))";
}

std::string_view member(const Node& lib, std::string_view key) {
  const Node* node = lib.find(key);
  return node == nullptr ? std::string_view() : node->text_at(1);
}

}  // namespace

Result<TableUpdate> add_table_entry(const std::optional<std::string>& existing, const std::string& kind,
                                    const TableEntry& entry) {
  if (!existing) {
    return TableUpdate{"(" + kind + "\n  (version 7)\n  " + entry_text(entry) + "\n)\n", std::nullopt};
  }
  auto root = parse_sexpr(*existing, kind);
  if (!root) return root.error();
  if (root->head() != kind) return fail(kind + ": not a library table");
  for (const auto& lib : root->children) {
    if (lib.head() != "lib" || member(lib, "name") != entry.name) continue;
    if (member(lib, "uri") != entry.uri) {
      return TableUpdate{std::nullopt, "The " + kind + " already has a library named \"" + entry.name +
                                           "\" at " + std::string(member(lib, "uri")) + "; it was left as it is"};
    }
    return TableUpdate{std::nullopt, std::nullopt};
  }
  // Insert before the closing parenthesis, on a line of its own, indented as
  // KiCad indents table entries.
  std::size_t close = root->end - 1;
  std::size_t line_start = existing->rfind('\n', close);
  bool own_line = line_start != std::string::npos && existing->find_first_not_of(" \t", line_start + 1) == close;
  std::size_t at = own_line ? line_start + 1 : close;
  std::string text = existing->substr(0, at);
  if (!own_line) text += "\n";
  text += "  " + entry_text(entry) + "\n";
  text += existing->substr(at);
  return TableUpdate{std::move(text), std::nullopt};
}

}  // namespace qm::import_tool
