// libFuzzer target: the strict JSON readers (the harness and bridge line
// reader, the config file decoder and the catalog decoder) on any bytes.
// They may refuse an input; they must not crash, overflow the stack or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/download/catalog.h"
#include "app/common/json_describe.h"
#include "app/common/json_text.h"
#include "app/state/config_file.h"

// Tokens the mutations insert whole.
extern const std::vector<std::string> kFuzzDictionary = {
    "{", "}", "[", "]", ":", ",", "\"", "\\u0000", "\\ud800", "\\\"", "null", "true", "false", "-0", "1e400",
    "18446744073709551616", "-9223372036854775809", "0.5", "\"installed_libraries\"", "\"databases\"", "\"cmd\"",
    "\"args\"", "\"size_bytes\"", "\"key\"", "\xEF\xBB\xBF", "\xC3\xA9", "\xFF"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto doc = qm::read_json_text(text)) (void)qm::describe_json_value(*doc);
  (void)qm::decode_config_file(text);
  (void)qm::decode_metadata(text);
  return 0;
}
