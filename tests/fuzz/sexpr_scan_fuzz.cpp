// libFuzzer target: the import program's S-expression scanner. Beyond not
// crashing, every node it reports must lie inside its parent and in order,
// and a quoted text must scan back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/quillmar-import/sexpr_scan.h"

namespace {

using qm::import_tool::Node;

void check_spans(const Node& root, std::size_t size) {
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (node->begin > node->end || node->end > size) std::abort();
    std::size_t previous_end = node->begin;
    for (const auto& child : node->children) {
      if (child.begin < previous_end || child.end > node->end) std::abort();
      previous_end = child.end;
      pending.push_back(&child);
    }
  }
}

}  // namespace

// Tokens the mutations insert whole.
extern const std::vector<std::string> kFuzzDictionary = {
    "(", ")", "\"", "\\", "\\\"", "\\n", " ", "\n", "\t", "(symbol \"", "(lib (name \"", "kicad_symbol_lib",
    "sym_lib_table", "(property \"Footprint\" \"", "${KIPRJMOD}", "\xC3\xA9", "\0"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto node = qm::import_tool::parse_sexpr(text, "input")) check_spans(*node, size);

  const std::string quoted = "(x " + qm::import_tool::quote(text) + ")";
  auto back = qm::import_tool::parse_sexpr(quoted, "quoted");
  if (!back || back->children.size() != 2 || back->children[1].value != text) std::abort();
  return 0;
}
