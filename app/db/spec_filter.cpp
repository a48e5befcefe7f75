// Reading the page's "specFilters" argument into SpecFilter records. The
// reasons follow the JSON reader's wording that the dispatcher's other
// arguments use: "missing field `key`", "invalid type: <found>, expected
// <wanted>".
#include "app/db/spec_filter.h"

namespace qm {
namespace {

// What a JSON value is, as the reasons name it.
std::string found(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    default: return "map";
  }
}

Error invalid_type(const Json& v, const char* wanted) { return fail("invalid type: " + found(v) + ", expected " + wanted); }

Result<std::optional<double>> read_bound(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return std::optional<double>{};
  if (!it->is_number()) return invalid_type(*it, "f64");
  return std::optional<double>{it->get<double>()};
}

Result<SpecFilter> read_filter(const Json& obj) {
  if (!obj.is_object()) return invalid_type(obj, "struct SpecFilter");
  SpecFilter f;
  auto key = obj.find("key");
  if (key == obj.end()) return fail("missing field `key`");
  if (!key->is_string()) return invalid_type(*key, "a string");
  f.key = key->get<std::string>();
  if (auto values = obj.find("values"); values != obj.end()) {
    if (!values->is_array()) return invalid_type(*values, "a sequence");
    for (const auto& v : *values) {
      if (!v.is_string()) return invalid_type(v, "a string");
      f.values.push_back(v.get<std::string>());
    }
  }
  auto min = read_bound(obj, "min");
  if (!min) return fail(min.error());
  auto max = read_bound(obj, "max");
  if (!max) return fail(max.error());
  f.min = *min;
  f.max = *max;
  return f;
}

}  // namespace

Result<std::vector<SpecFilter>> decode_spec_filters(const Json& value) {
  std::vector<SpecFilter> filters;
  if (value.is_null()) return filters;
  if (!value.is_array()) return invalid_type(value, "a sequence");
  for (const auto& element : value) {
    auto f = read_filter(element);
    if (!f) return fail(f.error());
    filters.push_back(std::move(*f));
  }
  return filters;
}

}  // namespace qm
