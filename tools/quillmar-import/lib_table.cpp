// Adding our entry to a library table. Tables can be large (a team's table
// of thousands of libraries), so the table is walked once without building
// a tree, and the new text is the old one with the entry spliced in: about
// twice the table's size in memory at most.
#include "tools/quillmar-import/lib_table.h"

#include <optional>
#include <string>
#include <string_view>

#include "tools/quillmar-import/sexpr_scan.h"

namespace qm::import_tool {
namespace {

using Kind = SexprEvent::Kind;

std::string entry_text(const TableEntry& entry) {
  return "(lib (name " + quote(entry.name) + ")(type \"KiCad\")(uri " + quote(entry.uri) + ")(options \"\")(descr " +
         quote(entry.description) + "))";
}

// What the walk learns: the table's head, where it closes, and the uri of
// the first entry named as ours. In a (lib …) list, a member is the first
// child list with that head, its value the text of that list's second
// element (nothing when that is a list or missing).
class TableFacts {
 public:
  explicit TableFacts(std::string_view wanted) : wanted_(wanted) {}

  void see(const SexprEvent& e) {
    switch (e.depth) {
      case 0: see_in_table(e); break;
      case 1: see_in_entry(e); break;
      case 2: see_in_member(e); break;
      case 3:
        // A list inside a member still takes its place among the member's
        // elements.
        if (e.kind == Kind::open) ++member_children_;
        break;
      default: break;
    }
  }

  std::string_view head() const { return head_; }
  std::size_t end() const { return end_; }
  const std::optional<std::string>& matching_uri() const { return matching_uri_; }

 private:
  enum class Member { other, name, uri };

  // Tokens and lists directly in the table, and its own opening and closing.
  void see_in_table(const SexprEvent& e) {
    if (e.kind == Kind::close) end_ = e.end;
    if (e.kind == Kind::open) return;  // the table itself
    // An entry's own opening and closing arrive at depth 1, its children
    // here as tokens: only a first token that is an atom names the table.
    if (table_children_++ == 0 && e.kind == Kind::atom) head_ = std::string(e.value);
  }

  // Entries: their opening and closing, and the tokens directly in them.
  void see_in_entry(const SexprEvent& e) {
    switch (e.kind) {
      case Kind::open:
        ++table_children_;
        entry_children_ = 0;
        is_lib_ = false;
        name_.reset();
        uri_.reset();
        return;
      case Kind::close:
        if (is_lib_ && !matching_uri_ && name_.value_or("") == wanted_) matching_uri_ = uri_.value_or("");
        return;
      case Kind::atom:
      case Kind::string:
        if (entry_children_++ == 0) is_lib_ = e.kind == Kind::atom && e.value == "lib";
        return;
    }
  }

  // Members of an entry: their opening and closing, and their tokens.
  void see_in_member(const SexprEvent& e) {
    switch (e.kind) {
      case Kind::open:
        ++entry_children_;
        member_children_ = 0;
        member_ = Member::other;
        return;
      case Kind::close: return;
      case Kind::atom:
      case Kind::string: break;
    }
    const std::size_t index = member_children_++;
    if (index == 0 && e.kind == Kind::atom) {
      if (e.value == "name" && !name_) {
        member_ = Member::name;
        name_.emplace();
      } else if (e.value == "uri" && !uri_) {
        member_ = Member::uri;
        uri_.emplace();
      }
    } else if (index == 1 && member_ != Member::other) {
      (member_ == Member::name ? name_ : uri_)->assign(e.value);
    }
  }

  std::string_view wanted_;  // our library's name
  std::string head_;
  std::size_t end_ = 0;
  std::size_t table_children_ = 0;
  std::size_t entry_children_ = 0;
  bool is_lib_ = false;
  std::optional<std::string> name_;
  std::optional<std::string> uri_;
  std::size_t member_children_ = 0;
  Member member_ = Member::other;
  std::optional<std::string> matching_uri_;
};

}  // namespace

Result<TableUpdate> add_table_entry(const std::optional<std::string>& existing, const std::string& kind,
                                    const TableEntry& entry) {
  if (!existing) {
    return TableUpdate{"(" + kind + "\n  (version 7)\n  " + entry_text(entry) + "\n)\n", std::nullopt};
  }
  TableFacts facts(entry.name);
  if (auto scanned = scan_sexpr(*existing, kind, [&facts](const SexprEvent& e) { facts.see(e); }); !scanned) {
    return scanned.error();
  }
  if (facts.head() != kind) return fail(kind + ": not a library table");
  if (const auto& uri = facts.matching_uri()) {
    if (*uri != entry.uri) {
      return TableUpdate{std::nullopt, "The " + kind + " already has a library named \"" + entry.name + "\" at " +
                                           *uri + "; it was left as it is"};
    }
    return TableUpdate{std::nullopt, std::nullopt};
  }
  // Insert before the closing parenthesis, on a line of its own, indented as
  // KiCad indents table entries.
  const std::string_view old_text = *existing;
  std::size_t close = facts.end() - 1;
  std::size_t line_start = old_text.rfind('\n', close);
  bool own_line = line_start != std::string::npos && old_text.find_first_not_of(" \t", line_start + 1) == close;
  std::size_t at = own_line ? line_start + 1 : close;
  const std::string added = (own_line ? "" : "\n") + std::string("  ") + entry_text(entry) + "\n";
  std::string text;
  text.reserve(old_text.size() + added.size());
  text.append(old_text.substr(0, at)).append(added).append(old_text.substr(at));
  return TableUpdate{std::move(text), std::nullopt};
}

}  // namespace qm::import_tool
