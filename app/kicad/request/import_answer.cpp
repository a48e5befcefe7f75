// The import program's answer: its field table and the lenient read.
#include "app/kicad/request/import_answer.h"

#include "app/common/json_text.h"

namespace qm {

std::span<const JsonField<ImportAnswer>> JsonRecord<ImportAnswer>::fields() {
  static constexpr JsonField<ImportAnswer> kFields[] = {
      json_field<&ImportAnswer::symbol>("symbol"),
      json_field<&ImportAnswer::footprint>("footprint"),
      json_field_or_absent<&ImportAnswer::restart_hint>("restart_hint"),
      json_field<&ImportAnswer::warnings>("warnings"),
      json_field<&ImportAnswer::symbol_lib>("symbol_lib"),
      json_field<&ImportAnswer::footprint_file>("footprint_file"),
      json_field<&ImportAnswer::model_file>("model_file"),
  };
  return kFields;
}

Json to_json(const ImportAnswer& answer) { return JsonCodec<ImportAnswer>::write(answer); }

// Takes the table row by row, so a member that does not read leaves the others unaffected.
ImportAnswer read_import_answer(std::string_view stdout_text) {
  ImportAnswer answer;
  JsonRead read = read_json_document(stdout_text, {.keep_big_integers = false});
  if (!read || !read.document().root.is_object()) return answer;
  const Json& object = read.document().root;
  for (const JsonField<ImportAnswer>& field : JsonRecord<ImportAnswer>::fields()) {
    auto member = object.find(field.key);
    // A missing key or a successful read finishes the row; only a member that was present but
    // refused goes on to the list handling.
    if (member == object.end() || field.read(*member, answer, nullptr)) continue;
    if (!member->is_array()) continue;
    // A list keeps the elements that read as its row's own kind.
    ImportAnswer scratch;
    Json kept = Json::array();
    for (const Json& element : *member) {
      // Each element is tried alone, wrapped in a one-element array, so the row's own reader
      // judges it and `scratch` takes the trial result. For warnings, ["a", 5, "b"] keeps "a" and
      // "b", which are then read into `answer` together.
      if (field.read(Json::array({element}), scratch, nullptr)) kept.push_back(element);
    }
    (void)field.read(kept, answer, nullptr);
  }
  return answer;
}

}  // namespace qm
