#pragma once

// The sign-in's listener on 127.0.0.1: the browser is sent back to it with
// the session token in the query. It accepts connections until the request
// that carries the right state value and a usable token arrives or the
// deadline passes. Each connection's request line is read up to its first
// line feed (at most 8,192 bytes, within a short limit of its own), so a
// browser's silent preconnect or its request for the site icon does not end
// the wait: such a connection gets an error page (or nothing) and is closed.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm::auth {

inline constexpr std::string_view kSignInTimedOut = "sign-in timed out";
inline constexpr std::size_t kRequestLimitBytes = 8192;

// The page for the request that signs in, and for one that does not.
std::string success_answer();
std::string failure_answer();

class LoopbackListener {
 public:
  // Binds 127.0.0.1 with a port the system picks. Fails with the system's
  // error text.
  static Result<std::unique_ptr<LoopbackListener>> open();
  ~LoopbackListener();

  unsigned short port() const;

  // The token of the first request whose state and token pass, after its
  // success page was written; "sign-in timed out" when none came within
  // `deadline`; the system's text when accepting fails.
  Result<std::string> wait_for_callback(std::string_view state, std::chrono::milliseconds deadline,
                                        std::chrono::milliseconds per_connection);

 private:
  struct Impl;
  explicit LoopbackListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::auth
