#pragma once

// The one command handler: matches the command table's names exactly
// (command_rows.h), reads each command's arguments by its row
// (arg_reader.h), runs the row's body and answers once with its JSON value or
// its one message.
//
// Where bodies run is each row's `run`: the commands that answer from memory
// or local files (in_place) run one after another, in the order invoked, on
// one serial thread, so the changes they make keep their order. The
// read-only library queries (query: search, part lookup, counts, facets)
// each start at once on the growing pool, beside any that still run: a
// search for a new word never waits behind the counts of the word before,
// and the page drops the answers it no longer wants. Their answers may
// therefore arrive in another order than they were asked. Queries in flight
// whose arguments read to the same request (" ab " and "ab", an empty filter
// and none) share one computation, and a query of a newer page search
// stops those of older ones (query_flights.h). The commands that
// may wait on the network, the credential store or a child process (task)
// each run as a task on the pool too, so any number of them are in flight at
// once. For a task or query nothing of the invocation is examined before it
// runs.
//
// Each body runs inside the span its row names, and its failure is logged
// there once (command_log.h); an invocation whose arguments cannot be read
// logs nothing. The dispatcher keeps nothing between invocations but the
// queries in flight; the bodies take the locks of the state parts they use.

#include <functional>
#include <string_view>

#include "app/commands/event_sink.h"
#include "app/common/json.h"
#include "app/common/result.h"
#include "app/lib/command_table.h"
#include "app/lib/query_flights.h"
#include "app/state/app_state.h"

namespace qm {

class SerialQueue;
class TaskPool;

class Dispatcher {
 public:
  // Called exactly once per recognised invocation, on the thread that ran
  // the body (the serial thread or a pool worker); it must not block on the
  // window's event loop.
  using Reply = std::function<void(Result<Json>)>;

  // `emit` is handed to the bodies that send events (download progress). All
  // four references must outlive the dispatcher.
  Dispatcher(AppState& state, EventSink emit, SerialQueue& in_place, TaskPool& tasks);

  // Starts one invocation. `args` is the argument value as read by
  // read_json_text (any JSON value; only an object carries arguments).
  // Answers false, without calling `reply`, when `command` is none of the
  // table's names (compared byte for byte); otherwise true, and `reply` is
  // called later with the answer.
  bool invoke(std::string_view command, Json args, Reply reply);

 private:
  AppState& state_;
  EventSink emit_;
  SerialQueue& in_place_;
  TaskPool& tasks_;
  QueryFlights flights_;
};

}  // namespace qm
