// Argument kinds and their messages (see arg_reader.h).
#include "app/lib/arg_reader.h"

#include <initializer_list>
#include <limits>

#include "app/common/json_describe.h"
#include "app/common/json_text.h"
#include "app/state/config_file.h"

namespace qm {
namespace {

// Turns the JSON arguments of a call into typed values and hands them back by place. read_row_args
// walks the row's specs, asks Reading for each and appends the outcome to a CommandArgs, so a
// value's index there equals its spec's index in the row. The getters rely on that order: an index
// past the end throws std::out_of_range, and asking for another kind than the stored one throws
// std::bad_variant_access. Reading holds only a view of the name and a reference to the JSON, so
// both must outlive it.
class Reading {
 public:
  Reading(std::string_view command, const Json& args) : command_(command), args_(args) {}

  Result<CommandArgs::Value> read(const ArgSpec& spec) const {
    const Json* v = find(spec.key);
    // A null configuration does not count as absent, so it reaches the switch and fails there on
    // its type.
    const bool absent = v == nullptr || (v->is_null() && spec.kind != ArgKind::configuration);
    if (absent && arg_kind_optional(spec.kind)) return CommandArgs::Value();
    // A null required value is a type error, an absent one a missing key;
    // a null configuration is a type error of the argument itself.
    if (v == nullptr) return missing(spec.key);
    switch (spec.kind) {
      case ArgKind::text:
      case ArgKind::optional_text:
        if (!v->is_string()) return wrong_type(spec, *v);
        return CommandArgs::Value(v->get<std::string>());
      case ArgKind::word:
      case ArgKind::optional_word:
        if (!v->is_string()) return wrong_type(spec, *v);
        return word(spec, v->get<std::string>());
      case ArgKind::integer:
      case ArgKind::optional_integer: return integer(spec, *v);
      case ArgKind::boolean:
        if (!v->is_boolean()) return wrong_type(spec, *v);
        return CommandArgs::Value(v->get<bool>());
      case ArgKind::filter_list: {
        if (!v->is_array()) return wrong_type(spec, *v);
        // plain_json goes first because integers beyond 64 bits are held in a special form, which
        // it turns into ordinary floating-point numbers for the decoder.
        auto list = decode_spec_filters(plain_json(*v));
        if (!list) return invalid(spec.key, list.error().message);
        return CommandArgs::Value(std::move(*list));
      }
      case ArgKind::configuration: {
        // The record decoder reads maps (and its sequence form); anything
        // else is a type error of the argument itself.
        if (!v->is_object() && !v->is_array()) return wrong_type(spec, *v);
        auto config = decode_app_config(plain_json(*v));
        if (!config) return invalid(spec.key, config.error().message);
        return CommandArgs::Value(std::move(*config));
      }
    }
    // Each case above returns, so this is reached only by a kind that is none of the enumerators.
    return wrong_type(spec, *v);
  }

 private:
  const Json* find(std::string_view key) const {
    // Arguments that are no object make every key absent: optional ones then read as none, and a
    // required one fails as a missing key.
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    // The pointer leads into args_ and is valid only while that value lives unchanged.
    return it == args_.end() ? nullptr : &*it;
  }

  Error invalid(std::string_view key, const std::string& reason) const {
    return fail(fill(kInvalidArgsTemplate, {{"key", key}, {"command", command_}, {"reason", reason}}));
  }
  Error missing(std::string_view key) const {
    // The inner text is filled first and becomes the outer reason. For get_part without lcsc this
    // gives "invalid args `lcsc` for command `get_part`: command get_part missing required key
    // lcsc".
    return invalid(key, fill(kMissingKeyTemplate, {{"command", command_}, {"key", key}}));
  }
  Error wrong_type(const ArgSpec& spec, const Json& found) const {
    return invalid(spec.key, fill(kInvalidTypeTemplate,
                                  {{"found", describe_json_value(found)}, {"expected", arg_kind_expected(spec.kind)}}));
  }

  // The word's place in a list that refuses the others; the text as sent
  // for a list that lets every text pass.
  static Result<CommandArgs::Value> word(const ArgSpec& spec, std::string text) {
    // Without a refusal the word is stored as a plain string, not a WordIndex, so word_index()
    // cannot be used for such a row.
    if (spec.refusal.empty()) return CommandArgs::Value(std::move(text));
    if (auto index = word_value<std::size_t>(spec.words, text)) {
      return CommandArgs::Value(CommandArgs::WordIndex{*index, std::move(text)});
    }
    // The word is appended directly, so the refusal text must bring its own separator, as in
    // "Invalid scope: " followed by "Global".
    return fail(std::string(spec.refusal) + text);
  }

  Result<CommandArgs::Value> integer(const ArgSpec& spec, const Json& v) const {
    // is_number_integer is true for unsigned numbers too, so the second test leaves only signed
    // ones, which always fit.
    if (v.is_number_integer() && !v.is_number_unsigned()) return CommandArgs::Value(v.get<std::int64_t>());
    if (v.is_number_unsigned()) {
      auto n = v.get<std::uint64_t>();
      // The bound is inclusive: 9223372036854775807 is accepted, while 9223372036854775808 still
      // fits the unsigned type but is refused as an invalid value.
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return CommandArgs::Value(static_cast<std::int64_t>(n));
      return invalid(spec.key, "invalid value: " + describe_json_value(v) + ", expected i64");
    }
    // Integers too large for either 64-bit type are told apart from real fractions here; 1.5 goes
    // on to the type error instead.
    if (is_big_integer(v)) return invalid(spec.key, "invalid value: " + describe_json_value(v) + ", expected i64");
    return wrong_type(spec, v);
  }

  std::string_view command_;
  const Json& args_;
};

}  // namespace

// Makes one pass from left to right and never scans inserted text again, so braces inside a reason
// or a key sent by the page stay as they are. A placeholder with no matching name is copied
// character by character.
std::string fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    bool replaced = false;
    if (pattern[i] == '{') {
      for (const auto& [name, text] : values) {
        // compare() shortens itself at the end of the pattern, and the size check must come before
        // the closing brace is indexed. A '{' as the last character is therefore just copied.
        if (pattern.compare(i + 1, name.size(), name) == 0 && i + 1 + name.size() < pattern.size() &&
            pattern[i + 1 + name.size()] == '}') {
          out += text;
          // Skips the name and its two braces, 5 characters for "{key}".
          i += name.size() + 2;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += pattern[i++];
  }
  return out;
}

std::string_view arg_kind_expected(ArgKind kind) {
  switch (kind) {
    case ArgKind::text:
    case ArgKind::optional_text:
    case ArgKind::word:
    case ArgKind::optional_word: return "a string";
    case ArgKind::integer:
    case ArgKind::optional_integer: return "i64";
    case ArgKind::boolean: return "a boolean";
    case ArgKind::filter_list: return "a sequence";
    case ArgKind::configuration: return "struct AppConfig";
  }
  return "a value";
}

Result<CommandArgs> read_command_args(const CommandInfo& command, const Json& args) {
  return read_row_args(command.name, command.args, args);
}

Result<CommandArgs> read_row_args(std::string_view name, const ArgList& specs, const Json& args) {
  Reading reading(name, args);
  CommandArgs out;
  for (const ArgSpec& spec : specs.specs()) {
    auto value = reading.read(spec);
    if (!value) return value.error();
    // An optional argument that was not sent is added too, as an empty value; skipping it would
    // shift the places of all later ones.
    out.add(std::move(*value));
  }
  return out;
}

const std::string& CommandArgs::text(std::size_t index) const {
  const Value& value = values_.at(index);
  // Words from a refusing list are stored as WordIndex and other texts as plain strings, so both
  // forms are tried. The reference points into this object.
  if (const auto* word = std::get_if<WordIndex>(&value)) return word->text;
  return std::get<std::string>(value);
}

std::optional<std::string> CommandArgs::optional_text(std::size_t index) const {
  const Value& value = values_.at(index);
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return text(index);
}

std::int64_t CommandArgs::integer(std::size_t index) const { return std::get<std::int64_t>(values_.at(index)); }

std::optional<std::int64_t> CommandArgs::optional_integer(std::size_t index) const {
  const Value& value = values_.at(index);
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return std::get<std::int64_t>(value);
}

bool CommandArgs::boolean(std::size_t index) const { return std::get<bool>(values_.at(index)); }

const AppConfig& CommandArgs::config(std::size_t index) const { return std::get<AppConfig>(values_.at(index)); }

std::size_t CommandArgs::word_index(std::size_t index) const { return std::get<WordIndex>(values_.at(index)).index; }

std::optional<std::size_t> CommandArgs::optional_word_index(std::size_t index) const {
  const Value& value = values_.at(index);
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return std::get<WordIndex>(value).index;
}

FilterSet CommandArgs::filter_set(const FilterArgs& where) const {
  const auto text_at = [this](std::size_t index) {
    // kNotListed is the largest size_t, and passing it to optional_text() would throw, so it is
    // tested first.
    return index == FilterArgs::kNotListed ? std::nullopt : optional_text(index);
  };
  FilterSet set;
  set.manufacturer = text_at(where.manufacturer);
  set.category = text_at(where.category);
  set.subcategory = text_at(where.subcategory);
  set.package = text_at(where.package);
  if (where.spec_filters != FilterArgs::kNotListed) {
    // get_if lets a place without a list pass quietly, leaving the set's spec_filters as
    // constructed.
    if (const auto* list = std::get_if<std::vector<SpecFilter>>(&values_.at(where.spec_filters))) {
      set.spec_filters = *list;
    }
  }
  return set;
}

}  // namespace qm
