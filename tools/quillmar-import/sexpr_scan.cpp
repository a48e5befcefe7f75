#include "tools/quillmar-import/sexpr_scan.h"

namespace qm::import_tool {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

class Scanner {
 public:
  Scanner(std::string_view text, std::string_view what) : text_(text), what_(what) {}

  Result<Node> top() {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '(') return error("expected \"(\"");
    auto node = list(0);
    if (!node) return node;
    skip_space();
    if (pos_ != text_.size()) return error("text after the closing \")\"");
    return node;
  }

 private:
  Error error(const std::string& message) const {
    return fail(std::string(what_) + ": " + message + " at byte " + std::to_string(pos_));
  }

  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  Result<Node> list(int depth) {
    if (depth > 200) return error("lists nested too deeply");
    Node node;
    node.kind = Node::Kind::list;
    node.begin = pos_++;
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return error("missing \")\"");
      char c = text_[pos_];
      if (c == ')') {
        node.end = ++pos_;
        return node;
      }
      Result<Node> child = c == '(' ? list(depth + 1) : c == '"' ? string() : atom();
      if (!child) return child;
      node.children.push_back(std::move(*child));
    }
  }

  Result<Node> string() {
    Node node;
    node.kind = Node::Kind::string;
    node.begin = pos_++;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') {
        node.end = pos_;
        return node;
      }
      if (c == '\\' && pos_ < text_.size()) {
        char e = text_[pos_++];
        node.value += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      } else {
        node.value += c;
      }
    }
    return error("unterminated string");
  }

  Result<Node> atom() {
    Node node;
    node.begin = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_]) && text_[pos_] != '(' && text_[pos_] != ')' &&
           text_[pos_] != '"') {
      ++pos_;
    }
    node.end = pos_;
    node.value = std::string(text_.substr(node.begin, node.end - node.begin));
    return node;
  }

  std::string_view text_;
  std::string_view what_;
  std::size_t pos_ = 0;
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

Result<Node> parse_sexpr(std::string_view text, std::string_view what) { return Scanner(text, what).top(); }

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
