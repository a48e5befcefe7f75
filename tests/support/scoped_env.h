#pragma once

// Environment variables set, or unset, for one scope: each variable's old
// value, or its absence, comes back when the scope ends. Not thread-safe,
// like setenv itself; tests that use it run their cases one at a time.

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace qm::testing_support {

class ScopedEnv {
 public:
  // `values` maps each variable to its value for the scope; nullptr unsets it.
  explicit ScopedEnv(const std::map<std::string, const char*>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) set(name, value ? value->c_str() : nullptr);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void set(const std::string& name, const char* value) {
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace qm::testing_support
