/*
 * Reads S-expression text in one forward pass and turns it into events or a tree of nodes, and
 * writes strings back as quoted tokens. Scanner moves a single byte position through the text,
 * each open list being one recursive call, and reports to a callback as it goes. parse_sexpr
 * supplies a callback that stacks the open lists and hangs each finished one on its parent, so
 * tree and walk share one grammar and the same errors. Offsets count bytes of the original text,
 * escapes included.
 */
#include "tools/quillmar-import/sexpr_scan.h"

namespace qm::import_tool {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The one reader: hands every list and token to the visitor in text order.
class Scanner {
 public:
  Scanner(std::string_view text, std::string_view what, const std::function<void(const SexprEvent&)>& visit)
      : text_(text), what_(what), visit_(visit) {}

  Status top() {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '(') return error("expected \"(\"");
    if (auto done = list(0); !done) return done;
    skip_space();
    if (pos_ != text_.size()) return error("text after the closing \")\"");
    return ok_status();
  }

 private:
  using Kind = SexprEvent::Kind;

  Error error(const std::string& message) const {
    return fail(std::string(what_) + ": " + message + " at byte " + std::to_string(pos_));
  }

  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  Status list(std::size_t depth) {
    // Each nested list is another call of this function, so the limit bounds the call stack: depth
    // 200 is still read, depth 201 fails.
    if (depth > 200) return error("lists nested too deeply");
    const std::size_t begin = pos_++;
    visit_({Kind::open, depth, begin, 0, {}});
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return error("missing \")\"");
      char c = text_[pos_];
      if (c == ')') {
        visit_({Kind::close, depth, begin, ++pos_, {}});
        return ok_status();
      }
      // White space and ")" are already handled at this point, so an atom takes at least one byte
      // and the loop moves forward.
      Status child = c == '(' ? list(depth + 1) : c == '"' ? string(depth) : atom(depth);
      if (!child) return child;
    }
  }

  Status string(std::size_t depth) {
    const std::size_t begin = pos_++;
    value_.clear();
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') {
        // The event's value views value_, which the next string token clears, so a visitor that
        // wants to keep the text must copy it.
        visit_({Kind::string, depth, begin, pos_, value_});
        return ok_status();
      }
      // An unknown escape yields the character itself, so \q reads as q. A backslash as the last
      // byte of the text has nothing to escape and ends in the unterminated error.
      if (c == '\\' && pos_ < text_.size()) {
        char e = text_[pos_++];
        value_ += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      } else {
        value_ += c;
      }
    }
    return error("unterminated string");
  }

  Status atom(std::size_t depth) {
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_]) && text_[pos_] != '(' && text_[pos_] != ')' &&
           text_[pos_] != '"') {
      ++pos_;
    }
    visit_({Kind::atom, depth, begin, pos_, text_.substr(begin, pos_ - begin)});
    return ok_status();
  }

  std::string_view text_;
  std::string_view what_;
  const std::function<void(const SexprEvent&)>& visit_;
  std::size_t pos_ = 0;
  std::string value_;  // the string token being read, unescaped
};

}  // namespace

std::string_view Node::head() const {
  if (!is_list() || children.empty() || children[0].kind != Kind::atom) return {};
  return children[0].value;
}

const Node* Node::find(std::string_view wanted) const {
  for (const auto& child : children) {
    if (child.is_list() && child.head() == wanted) return &child;
  }
  return nullptr;
}

std::string_view Node::text_at(std::size_t index) const {
  if (index >= children.size() || children[index].is_list()) return {};
  return children[index].value;
}

Status scan_sexpr(std::string_view text, std::string_view what, const std::function<void(const SexprEvent&)>& visit) {
  return Scanner(text, what, visit).top();
}

Result<Node> parse_sexpr(std::string_view text, std::string_view what) {
  // The open lists, innermost last; the finished top-level list stays as
  // the only entry.
  std::vector<Node> open;
  auto scanned = scan_sexpr(text, what, [&open](const SexprEvent& e) {
    Node node;
    switch (e.kind) {
      case SexprEvent::Kind::open:
        node.kind = Node::Kind::list;
        node.begin = e.begin;
        open.push_back(std::move(node));
        return;
      case SexprEvent::Kind::close:
        // Scanner reports a close only after its open, and tokens only inside a list, so the stack
        // has an entry here and in the token case.
        open.back().end = e.end;
        if (open.size() > 1) {
          Node done = std::move(open.back());
          open.pop_back();
          open.back().children.push_back(std::move(done));
        }
        return;
      case SexprEvent::Kind::atom:
      case SexprEvent::Kind::string:
        node.kind = e.kind == SexprEvent::Kind::atom ? Node::Kind::atom : Node::Kind::string;
        node.begin = e.begin;
        node.end = e.end;
        node.value = std::string(e.value);
        open.back().children.push_back(std::move(node));
        return;
    }
  });
  if (!scanned) return scanned.error();
  // A successful scan has seen exactly one top-level list, so one entry is left.
  return std::move(open.front());
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace qm::import_tool
