#pragma once

// The search family's calls in flight: identical calls share one
// computation, and a call of a newer search generation stops the older
// ones.
//
// The page numbers its searches: every call made for one search (its
// first page, further pages, counts and facets) carries that search's
// generation, and a keystroke or filter click starts the next. Once a call
// of generation g arrives, no call of an older generation is wanted any
// more: the page drops their answers. Their computations are therefore
// stopped (their statements interrupted, see StatementStopScope in
// app/db/sqlite.h) and they answer kSupersededMessage, which the page
// drops like any stale answer. A call without a generation (the category
// tree, the query benchmark, another caller) is never stopped and stops
// nothing.
//
// Two calls with the same key (the command and its request as read, which
// holds no generation: command_call.h) while the first still runs share its
// computation and its answer; the computation then belongs to the newest of
// its callers, so it is stopped only when every caller is stale. A
// generation from an earlier page life (the page was reloaded and counts
// from 1 again) is simply older or newer than the calls in flight; nothing
// is kept between calls.
//
// Any thread; one mutex guards the flights, never held while a
// computation runs.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/common/json.h"
#include "app/common/result.h"

namespace qm {

// The answer of a call that a newer search replaced.
inline constexpr std::string_view kSupersededMessage = "The search was replaced by a newer one";

class QueryFlights {
 public:
  using Compute = std::function<Result<Json>()>;

  // Answers `compute`'s result, or that of the identical call in flight;
  // kSupersededMessage when the computation was stopped for a newer
  // generation. Blocks the calling thread until the answer is known.
  Result<Json> run(const std::string& key, std::optional<std::int64_t> generation, const Compute& compute);

 private:
  struct Flight;

  std::mutex mu_;
  std::condition_variable landed_;
  std::unordered_map<std::string, std::shared_ptr<Flight>> flights_;
};

}  // namespace qm
