#pragma once

// One command run as the page runs it: through a dispatcher of its own over
// the caller's state, on its own serial thread and pool, waiting for the one
// answer. For tests of what the dispatcher adds around a body (the span, the
// failure event, the argument reading).

#include <future>
#include <memory>
#include <string>

#include "app/common/executor.h"
#include "app/common/json.h"
#include "app/common/result.h"
#include "app/lib/dispatcher.h"
#include "app/state/app_state.h"

namespace qm::testing_support {

// The command's answer; a name no row has fails with "no such command".
inline Result<Json> dispatch(AppState& state, const std::string& command, Json args = Json::object()) {
  SerialQueue in_place("test-serial");
  TaskPool tasks("test-task");
  Dispatcher dispatcher(state, [](const std::string&, const Json&) {}, in_place, tasks);
  auto answer = std::make_shared<std::promise<Result<Json>>>();
  auto future = answer->get_future();
  if (!dispatcher.invoke(command, std::move(args), [answer](Result<Json> r) { answer->set_value(std::move(r)); })) {
    return fail("no such command");
  }
  return future.get();
}

}  // namespace qm::testing_support
