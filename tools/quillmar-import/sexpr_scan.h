#pragma once

// A small S-expression scanner for KiCad's text files that remembers where
// every list and token lies in the text, so the import can change one part
// of a file (replace a symbol block, append a table entry) and leave every
// other byte as it was.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/result.h"

namespace qm::import_tool {

struct Node {
  enum class Kind { list, atom, string };
  Kind kind = Kind::atom;
  std::size_t begin = 0;  // offset of "(" or of the token's first byte
  std::size_t end = 0;    // one past ")" or past the token
  std::string value;      // atoms and strings: the (unescaped) text
  std::vector<Node> children;

  bool is_list() const { return kind == Kind::list; }
  // The list's first element when it is an atom ("symbol", "lib", ...).
  std::string_view head() const;
  // The first child list with this head, or nullptr.
  const Node* find(std::string_view head) const;
  // The text of the element at `index` when it is an atom or a string.
  std::string_view text_at(std::size_t index) const;
};

// Parses one top-level list (white space around it allowed). Fails with
// "<what>: ..." naming the byte offset of the problem.
Result<Node> parse_sexpr(std::string_view text, std::string_view what);

// A KiCad string token: double quotes, with backslash and quote escaped and
// line breaks written as \n.
std::string quote(std::string_view text);

}  // namespace qm::import_tool
