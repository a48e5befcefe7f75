#pragma once

// The one place a command is logged: the span its row names around its body,
// and its failure, once. A body logs only what it alone knows (a cache hit,
// a download's size); the dispatcher runs every body through run_logged, so
// the span and the failure event are never typed into a body.

#include <functional>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/lib/arg_reader.h"
#include "app/lib/command_table.h"

namespace qm {

// Runs `body`, the command of `row` with its arguments `args` as read by the
// row. A row with a span target runs it inside a span named after the
// command whose fields are the row's span fields (their values from `args`),
// and a failure is logged there once, as an ERROR event of that target
// without a message whose only field, "error", is the failure's message. A
// row without one runs the body as it is and logs nothing. The answer is the
// body's, unchanged. Any thread; the span is the calling thread's.
Result<Json> run_logged(const CommandInfo& row, const CommandArgs& args, const std::function<Result<Json>()>& body);

}  // namespace qm
