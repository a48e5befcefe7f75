// Sharing and stopping the search family's calls in flight.
#include "app/lib/query_flights.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "app/db/sqlite.h"

namespace qm {

// One computation and the callers waiting for it.
struct QueryFlights::Flight {
  // The newest generation among its callers; the largest value for a
  // caller without one, which is never stale.
  std::int64_t generation = 0;
  std::atomic<bool> stop{false};
  bool landed = false;
  Result<Json> answer = Json();
};

Result<Json> QueryFlights::run(const std::string& key, std::optional<std::int64_t> generation,
                               const Compute& compute) {
  const std::int64_t g = generation.value_or(std::numeric_limits<std::int64_t>::max());
  std::unique_lock lock(mu_);
  std::shared_ptr<Flight> flight;
  bool joined = false;
  if (auto it = flights_.find(key); it != flights_.end() && !it->second->stop) {
    flight = it->second;
    flight->generation = std::max(flight->generation, g);
    joined = true;
  }
  if (generation) {
    for (auto& [other_key, other] : flights_) {
      if (other->generation < *generation) other->stop = true;
    }
  }
  if (joined) {
    landed_.wait(lock, [&] { return flight->landed; });
    return flight->answer;
  }

  flight = std::make_shared<Flight>();
  flight->generation = g;
  flights_[key] = flight;
  lock.unlock();

  Result<Json> answer = [&] {
    const StatementStopScope scope(flight->stop);
    return compute();
  }();

  lock.lock();
  // A stopped computation's answer may be cut short: it is never shown.
  if (flight->stop) answer = fail(std::string(kSupersededMessage), ErrorKind::cancelled);
  flight->answer = answer;
  flight->landed = true;
  if (auto it = flights_.find(key); it != flights_.end() && it->second == flight) flights_.erase(it);
  lock.unlock();
  landed_.notify_all();
  return answer;
}

}  // namespace qm
