#pragma once

// The one mark of an answer that came from a library's derived search data
// rather than its statements: a DEBUG event "answered from derived search
// data" with the field `operation`, which tells a test, or a reader of the
// log, which way a request went.

#include <string>
#include <string_view>

#include "app/logging/log.h"

namespace qm {

// `answer`, after the event.
template <class Answer>
Answer answered_from_derived_data(std::string_view operation, Answer answer) {
  logging::debug(logging::kDb, "answered from derived search data", {logging::text("operation", std::string(operation))});
  return answer;
}

}  // namespace qm
