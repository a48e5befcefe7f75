/*
 * Edits a footprint by splicing byte ranges of the incoming text around positions from the parsed
 * tree, never writing the tree out again.
 */
#include "tools/quillmar-import/footprint_file.h"

#include "tools/quillmar-import/sexpr_scan.h"

namespace qm::import_tool {

Result<std::string> prepare_footprint(const std::string& incoming, const std::string& name,
                                      const std::optional<std::string>& model_ref) {
  auto root = parse_sexpr(incoming, "footprint file");
  if (!root) return root.error();
  if (root->head() != "footprint" || root->children.size() < 2 || root->children[1].is_list()) {
    return fail("footprint file: not a KiCad footprint");
  }
  const Node& old_name = root->children[1];
  std::string text = incoming.substr(0, old_name.begin) + quote(name);
  // The root's end is one past its closing parenthesis, so this is the parenthesis itself. For
  // (footprint "A" (layer "F.Cu")) the pieces are the text before "A", the new name, the layer
  // list with its leading space, then the final parenthesis.
  std::size_t close = root->end - 1;
  text += incoming.substr(old_name.end, close - old_name.end);
  if (model_ref) {
    // Laid out as KiCad writes its own model lists.
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += "\t(model " + quote(*model_ref) +
            "\n\t\t(offset\n\t\t\t(xyz 0 0 0)\n\t\t)\n\t\t(scale\n\t\t\t(xyz 1 1 1)\n\t\t)\n"
            "\t\t(rotate\n\t\t\t(xyz 0 0 0)\n\t\t)\n\t)\n";
  }
  text += incoming.substr(close);
  return text;
}

}  // namespace qm::import_tool
