#pragma once

// The sign-in's listener on 127.0.0.1: the browser is sent back to it with
// the session token in the query. It accepts connections until a request
// that carries the right state value arrives or the deadline passes. Each
// connection's request line is read up to its first line feed (at most
// 8,192 bytes, within a short limit of its own), so a browser's silent
// preconnect or its request for the site icon does not end the wait: a
// request without the right state gets an error page (or nothing) and is
// closed. The right state proves the site's own redirect, so that request
// ends the wait whatever its token: a missing or unusable token ends it at
// once with its message.
//
// At most limits::kMaxCallbackConnections connections stay open: when one
// more is accepted, the oldest that has not yet sent its request line is
// closed at once (and while every open one is being answered, nothing more
// is accepted). An accept that fails for want of descriptors (or
// memory) is a pause, never the end: the oldest idle connection is closed
// and the accept is tried again a moment later.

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

  // For the first request with the right state value: its token, after
  // the success page was written, or "no token in callback" / "invalid
  // token in callback", after the error page. "sign-in timed out" when no
  // such request came within `deadline`; the system's text when accepting
  // fails for another reason than a shortage of descriptors or memory.
  Result<std::string> wait_for_callback(std::string_view state, std::chrono::milliseconds deadline,
                                        std::chrono::milliseconds per_connection);

 private:
  struct Impl;
  explicit LoopbackListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::auth
