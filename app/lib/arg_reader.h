#pragma once

// Reading one command's named arguments out of the JSON value the page sent,
// kind by kind, with the texts the page shows when one cannot be read:
//   "invalid args `{key}` for command `{command}`: {reason}"
// where the reason is
//   "command {command} missing required key {key}"       (absent, or no object)
//   "invalid type: {found}, expected {wanted}"           (wrong JSON type)
//   "invalid value: integer `{n}`, expected i64"         (beyond 64 bits)
// or the record decoder's own reason for filter lists and the configuration.
// Keys a command does not read are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/db/spec_filter.h"
#include "app/state/app_config.h"

namespace qm {

class ArgReader {
 public:
  // `args` is the invocation's whole argument value, as read by
  // read_json_text; it must outlive the reader.
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  // A string, unchanged; absent or null fails.
  Result<std::string> text(std::string_view key) const;
  // A string; absent or null is none.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // A whole number in the signed 64-bit range; absent or null fails.
  Result<std::int64_t> integer(std::string_view key) const;
  Result<std::optional<std::int64_t>> optional_integer(std::string_view key) const;
  // true or false; absent or null fails.
  Result<bool> boolean(std::string_view key) const;
  // An array of spec filters; absent or null is none.
  Result<std::optional<std::vector<SpecFilter>>> filters(std::string_view key) const;
  // The whole configuration record; absent or null fails.
  Result<AppConfig> config(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error invalid(std::string_view key, const std::string& reason) const;
  Error wrong_type(std::string_view key, const Json& found, std::string_view wanted) const;

  std::string command_;
  const Json& args_;
};

}  // namespace qm
