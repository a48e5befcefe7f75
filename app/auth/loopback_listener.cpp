#include "app/auth/loopback_listener.h"

#include <asio.hpp>

#include <cerrno>
#include <list>
#include <optional>

#include "app/auth/callback_request.h"
#include "app/common/limits.h"
#include "app/platform/os_error.h"

namespace qm::auth {
namespace {

constexpr std::string_view kSuccessPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>QuillMar Parts</title></head>"
    "<body style=\"font-family:system-ui,sans-serif;display:grid;place-items:center;height:100vh;margin:0\">"
    "<div style=\"text-align:center\"><h1 style=\"font-size:18px\">Signed in to QuillMar Parts</h1>"
    "<p style=\"color:#555\">You can close this window and return to the app.</p></div></body></html>";

constexpr std::string_view kFailurePage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>QuillMar Parts</title></head>"
    "<body style=\"font-family:system-ui,sans-serif;display:grid;place-items:center;height:100vh;margin:0\">"
    "<div style=\"text-align:center\"><h1 style=\"font-size:18px\">Sign-in failed</h1>"
    "<p style=\"color:#555\">Return to the app and try again.</p></div></body></html>";

std::string answer(std::string_view status, std::string_view page) {
  std::string out = "HTTP/1.1 ";
  out += status;
  out += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\nConnection: close\r\n\r\n";
  out += page;
  return out;
}

}  // namespace

std::string success_answer() { return answer("200 OK", kSuccessPage); }
std::string failure_answer() { return answer("400 Bad Request", kFailurePage); }

struct LoopbackListener::Impl {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
};

namespace {

// How long the listener waits before it accepts again after the system
// refused an accept for want of descriptors or memory.
constexpr std::chrono::milliseconds kAcceptPause{50};

bool is_shortage(const asio::error_code& ec) {
  if (ec.category() != asio::system_category()) return false;
  const int e = ec.value();
  return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM;
}

struct Connection;

// One wait for the callback: the acceptor's loop and the open connections,
// oldest first. Everything runs on the one thread that runs the context.
struct Wait {
  asio::io_context& io;
  asio::ip::tcp::acceptor& acceptor;
  std::string state;
  std::chrono::milliseconds per_connection;
  asio::steady_timer pause{io};
  std::list<std::shared_ptr<Connection>> open;
  bool accepting = false;  // an accept, a wait for one or a pause is under way
  std::optional<Result<std::string>> result;

  Wait(asio::io_context& io, asio::ip::tcp::acceptor& acceptor, std::string_view state,
       std::chrono::milliseconds per_connection)
      : io(io), acceptor(acceptor), state(state), per_connection(per_connection) {}

  void finish(Result<std::string> r) {
    if (result) return;
    result = std::move(r);
    io.stop();
  }

  void accept_next();
  void accept_after_pause();
  bool has_idle() const;
  bool close_oldest_idle();
  void closed(const Connection* connection);
};

// One accepted connection: read up to the first line feed, answer, close.
struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(Wait& wait) : wait(wait), socket(wait.io), timer(wait.io) {}
  Wait& wait;
  asio::ip::tcp::socket socket;
  asio::steady_timer timer;
  std::string request;
  std::string reply;
  bool idle = true;  // its request line has not arrived yet
  bool closed = false;

  void start() {
    auto self = shared_from_this();
    timer.expires_after(wait.per_connection);
    timer.async_wait([self](const asio::error_code& ec) {
      if (!ec && !self->closed) self->socket.cancel();
    });
    asio::async_read_until(socket, asio::dynamic_buffer(request, kRequestLimitBytes), '\n',
                           [self](const asio::error_code&, std::size_t) {
                             if (!self->closed) self->examine();
                           });
  }

  // Whatever arrived (a full line, the limit, the end, or the time limit).
  void examine() {
    idle = false;
    timer.cancel();
    CallbackOutcome outcome = read_callback(request, wait.state);
    std::fill(request.begin(), request.end(), '\0');
    if (!outcome.answered) return close();  // nothing to answer
    reply = outcome.token.ok() ? success_answer() : failure_answer();
    auto self = shared_from_this();
    auto token = std::make_shared<Result<std::string>>(std::move(outcome.token));
    const bool settles = outcome.right_state;
    asio::async_write(socket, asio::buffer(reply), [self, token, settles](const asio::error_code&, std::size_t) {
      if (self->closed) return;
      asio::error_code ignored;
      self->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      if (settles) self->wait.finish(std::move(*token));
      self->close();
    });
  }

  void close() {
    if (closed) return;
    closed = true;
    timer.cancel();
    asio::error_code ignored;
    socket.close(ignored);
    std::fill(request.begin(), request.end(), '\0');
    wait.closed(this);
  }
};

void Wait::accept_next() {
  if (result || accepting) return;
  // Full and every open one is being answered: the first to close resumes.
  if (open.size() >= limits::kMaxCallbackConnections && !has_idle()) return;
  accepting = true;
  auto connection = std::make_shared<Connection>(*this);
  acceptor.async_accept(connection->socket, [this, connection](const asio::error_code& ec) {
    accepting = false;
    if (result || ec == asio::error::operation_aborted) return;
    if (is_shortage(ec)) {
      accept_after_pause();  // first, so that the closing below starts no accept of its own
      close_oldest_idle();
      return;
    }
    if (ec) return finish(fail(platform::os_error_text(ec)));
    open.push_back(connection);
    connection->start();
    // The newcomer takes the place of the oldest that has sent nothing whole.
    if (open.size() > limits::kMaxCallbackConnections) close_oldest_idle();
    accept_next();
  });
}

void Wait::accept_after_pause() {
  accepting = true;
  pause.expires_after(kAcceptPause);
  pause.async_wait([this](const asio::error_code& ec) {
    accepting = false;
    if (result || ec) return;
    accept_next();
  });
}

bool Wait::has_idle() const {
  for (const auto& connection : open) {
    if (connection->idle) return true;
  }
  return false;
}

bool Wait::close_oldest_idle() {
  for (auto& connection : open) {
    if (!connection->idle) continue;
    auto victim = connection;  // close() drops the list's reference
    victim->close();
    return true;
  }
  return false;
}

void Wait::closed(const Connection* connection) {
  open.remove_if([connection](const auto& c) { return c.get() == connection; });
  accept_next();
}

}  // namespace

LoopbackListener::LoopbackListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackListener::~LoopbackListener() = default;

Result<std::unique_ptr<LoopbackListener>> LoopbackListener::open() {
  auto impl = std::make_unique<Impl>();
  asio::error_code ec;
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) (void)impl->acceptor.local_endpoint(ec);
  if (ec) return fail(platform::os_error_text(ec));
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(std::move(impl)));
}

unsigned short LoopbackListener::port() const {
  asio::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

Result<std::string> LoopbackListener::wait_for_callback(std::string_view state, std::chrono::milliseconds deadline,
                                                        std::chrono::milliseconds per_connection) {
  Wait wait(impl_->io, impl_->acceptor, state, per_connection);
  asio::steady_timer timer(impl_->io);
  timer.expires_after(deadline);
  timer.async_wait([&wait](const asio::error_code& ec) {
    if (!ec) wait.finish(fail(std::string(kSignInTimedOut)));
  });
  wait.accept_next();
  impl_->io.run();
  if (!wait.result) wait.finish(fail(std::string(kSignInTimedOut)));
  // Close the port and every connection, then let the abandoned handlers
  // run out (each sees the wait finished) while `wait` still exists.
  asio::error_code ignored;
  impl_->acceptor.close(ignored);
  timer.cancel();
  wait.pause.cancel();
  while (!wait.open.empty()) {
    auto connection = wait.open.front();
    connection->close();
  }
  impl_->io.restart();
  impl_->io.poll();
  std::fill(wait.state.begin(), wait.state.end(), '\0');
  return std::move(*wait.result);
}

}  // namespace qm::auth
