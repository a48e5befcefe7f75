#pragma once

// A small S-expression scanner for KiCad's text files that remembers where
// every list and token lies in the text, so the import can change one part
// of a file (replace a symbol block, append a table entry) and leave every
// other byte as it was: as a tree, or as a walk that keeps nothing.

#include <cstddef>
#include <functional>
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

// One step of a walk over the text: a list opening or closing, or a token.
// `depth` is the depth of the list opened or closed, or of the list that
// holds the token (the top-level list is depth 0). `value` is a token's
// (unescaped) text, valid only during the call.
struct SexprEvent {
  enum class Kind { open, close, atom, string };
  Kind kind;
  std::size_t depth;
  std::size_t begin;  // "(" or the token's first byte
  std::size_t end;    // one past ")" or past the token; 0 at an opening
  std::string_view value;
};

// Walks one top-level list as parse_sexpr reads it, with its checks and
// messages, handing each step to `visit` in text order and keeping nothing:
// for large files read for a few facts (a library table).
Status scan_sexpr(std::string_view text, std::string_view what, const std::function<void(const SexprEvent&)>& visit);

// A KiCad string token: double quotes, with backslash and quote escaped and
// line breaks written as \n.
std::string quote(std::string_view text);

}  // namespace qm::import_tool
