// A command's span and failure event (see command_log.h).
#include "app/lib/command_log.h"

#include <cassert>
#include <string>
#include <vector>

#include "app/logging/log.h"

namespace qm {
namespace {

// The argument's place in the row's reading order; the rows are checked
// while compiling to list every key a span field names (command_call.h).
std::size_t arg_place(const CommandInfo& row, std::string_view key) {
  const auto specs = row.args.specs();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].key == key) return i;
  }
  assert(false && "a span field names a key its row does not list");
  return 0;
}

logging::Field span_field(const SpanField& field, const CommandArgs& args, std::size_t place) {
  std::string name(field.name);
  switch (field.form) {
    case SpanForm::text: return logging::text(std::move(name), args.text(place));
    case SpanForm::json: return logging::display(std::move(name), Json(args.text(place)).dump());
    case SpanForm::optional: return logging::display_optional(std::move(name), args.optional_text(place));
    case SpanForm::number: return logging::display(std::move(name), args.integer(place));
  }
  return logging::display(std::move(name), "");
}

}  // namespace

Result<Json> run_logged(const CommandInfo& row, const CommandArgs& args, const std::function<Result<Json>()>& body) {
  if (row.log.target.empty()) return body();
  std::vector<logging::Field> fields;
  for (const SpanField& field : row.log.fields.specs()) fields.push_back(span_field(field, args, arg_place(row, field.key)));
  logging::Span span(std::string(row.name), std::move(fields));
  return logging::logged(row.log.target, body());
}

}  // namespace qm
