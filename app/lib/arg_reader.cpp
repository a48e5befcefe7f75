// Argument kinds and their messages (see arg_reader.h).
#include "app/lib/arg_reader.h"

#include <limits>

#include "app/lib/json_reader.h"
#include "app/state/config_file.h"

namespace qm {

const Json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Error ArgReader::invalid(std::string_view key, const std::string& reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

Error ArgReader::missing(std::string_view key) const {
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

Error ArgReader::wrong_type(std::string_view key, const Json& found, std::string_view wanted) const {
  return invalid(key, "invalid type: " + describe_json_value(found) + ", expected " + std::string(wanted));
}

Result<std::string> ArgReader::text(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_string()) return wrong_type(key, *v, "a string");
  return v->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return wrong_type(key, *v, "a string");
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::int64_t> ArgReader::integer(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(n);
    return invalid(key, "invalid value: " + describe_json_value(*v) + ", expected i64");
  }
  if (is_big_integer(*v)) return invalid(key, "invalid value: " + describe_json_value(*v) + ", expected i64");
  return wrong_type(key, *v, "i64");
}

Result<std::optional<std::int64_t>> ArgReader::optional_integer(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::int64_t>();
  auto n = integer(key);
  if (!n) return fail(n.error());
  return std::optional<std::int64_t>(*n);
}

Result<bool> ArgReader::boolean(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_boolean()) return wrong_type(key, *v, "a boolean");
  return v->get<bool>();
}

Result<std::optional<std::vector<SpecFilter>>> ArgReader::filters(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::vector<SpecFilter>>();
  if (!v->is_array()) return wrong_type(key, *v, "a sequence");
  auto list = decode_spec_filters(plain_json(*v));
  if (!list) return invalid(key, list.error());
  return std::optional<std::vector<SpecFilter>>(std::move(*list));
}

Result<AppConfig> ArgReader::config(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  // The record decoder reads maps (and its sequence form); anything else is
  // a type error of the argument itself.
  if (!v->is_object() && !v->is_array()) return wrong_type(key, *v, "struct AppConfig");
  auto config = decode_app_config(plain_json(*v));
  if (!config) return invalid(key, config.error());
  return std::move(*config);
}

}  // namespace qm
