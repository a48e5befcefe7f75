/*
 * Merges by splicing bytes: both texts are parsed only to check them and find offsets, and the
 * result is cut from the original strings, not written out from the tree. The incoming text is
 * checked first, even when there is no library to merge into, so a bad one fails either way.
 */
#include "tools/quillmar-import/symbol_library.h"

#include "tools/quillmar-import/sexpr_scan.h"

namespace qm::import_tool {
namespace {

// The top-level symbol block named `name`, or nullptr.
const Node* top_level_symbol(const Node& root, const std::string& name) {
  // Element 0 is the list's head. With duplicate names the first block wins, so a merge replaces
  // that one and leaves later ones.
  for (std::size_t i = 1; i < root.children.size(); ++i) {
    const Node& child = root.children[i];
    if (child.head() == "symbol" && child.children.size() > 1 && !child.children[1].is_list() &&
        child.children[1].value == name) {
      return &child;
    }
  }
  return nullptr;
}

Result<Node> parse_library(std::string_view text, std::string_view what) {
  auto root = parse_sexpr(text, what);
  if (!root) return root;
  if (root->head() != "kicad_symbol_lib") return fail(std::string(what) + ": not a KiCad symbol library");
  return root;
}

}  // namespace

Result<MergedText> merge_symbol(const std::optional<std::string>& existing, const std::string& incoming,
                                const std::string& name) {
  auto in = parse_library(incoming, "symbol file");
  if (!in) return in.error();
  const Node* block = top_level_symbol(*in, name);
  if (block == nullptr) return fail("symbol file holds no symbol named " + quote(name));
  if (!existing) return MergedText{incoming, false};

  auto lib = parse_library(*existing, "existing symbol library");
  if (!lib) return lib.error();
  std::string_view block_text = std::string_view(incoming).substr(block->begin, block->end - block->begin);
  if (const Node* old = top_level_symbol(*lib, name)) {
    std::string text = existing->substr(0, old->begin);
    text += block_text;
    text += existing->substr(old->end);
    return MergedText{std::move(text), true};
  }
  // Insert before the library's closing parenthesis, on a line of its own.
  std::size_t close = lib->end - 1;
  std::size_t line_start = existing->rfind('\n', close);
  bool own_line = line_start != std::string::npos &&
                  existing->find_first_not_of(" \t", line_start + 1) == close;
  // With "(kicad_symbol_lib", a newline and ")", close is 18 and the newline is at 17, so the
  // block goes in at 18. With "(kicad_symbol_lib)", close is 17 and no newline precedes it, so a
  // line break is added first.
  std::size_t at = own_line ? line_start + 1 : close;
  std::string text = existing->substr(0, at);
  if (!own_line) text += "\n";
  text += "\t";
  text += block_text;
  text += "\n";
  text += existing->substr(at);
  return MergedText{std::move(text), false};
}

}  // namespace qm::import_tool
