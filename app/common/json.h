#pragma once

// The JSON value type every module uses for records that cross to the page.

#include <cstddef>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace qm {

// Objects keep their insertion order: records cross to the page with their
// keys in declaration order.
using Json = nlohmann::ordered_json;

// Adds `key` at the end of the object `object`, which must not hold it yet
// (keys of a map, a record's rows, members of an object already read).
// Unlike object[key], it does not first walk every member looking for the
// key, so building an object of n members costs time in proportion to n.
inline void append_member(Json& object, std::string key, Json value);

// An empty object with room for `members` members, so appending them never
// moves the ones before (which, for members whose keys are const, means
// copying every value, nested ones and all).
inline Json object_with_room(std::size_t members) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(members);
  return object;
}

inline void append_member(Json& object, std::string key, Json value) {
  static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>())
      .emplace_back(std::move(key), std::move(value));
}

}  // namespace qm
