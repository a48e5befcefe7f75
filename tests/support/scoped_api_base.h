#pragma once

// The parts API address requests go to (endpoints().api_base), pointed at a
// test's own server while the scope lives and given back when it ends. Not
// thread-safe, like the address itself: set it while no request runs.

#include <string>
#include <utility>

#include "app/common/endpoints.h"

namespace qm::testing_support {

class ScopedApiBase {
 public:
  // Keeps the address as it is until the test sets it.
  ScopedApiBase() = default;
  explicit ScopedApiBase(std::string base) { endpoints().api_base = std::move(base); }
  ~ScopedApiBase() { endpoints().api_base = saved_; }
  ScopedApiBase(const ScopedApiBase&) = delete;
  ScopedApiBase& operator=(const ScopedApiBase&) = delete;

 private:
  std::string saved_ = endpoints().api_base;
};

}  // namespace qm::testing_support
