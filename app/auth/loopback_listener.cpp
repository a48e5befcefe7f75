#include "app/auth/loopback_listener.h"

#include <asio.hpp>

#include <optional>

#include "app/auth/callback_request.h"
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

// One accepted connection: read up to the first line feed, answer, close.
namespace {

struct Wait {
  asio::io_context& io;
  asio::ip::tcp::acceptor& acceptor;
  std::string state;
  std::chrono::milliseconds per_connection;
  std::optional<Result<std::string>> result;

  void finish(Result<std::string> r) {
    if (result) return;
    result = std::move(r);
    io.stop();
  }
};

struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(asio::io_context& io) : socket(io), timer(io) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer timer;
  std::string request;
  std::string reply;

  void start(Wait& wait) {
    auto self = shared_from_this();
    timer.expires_after(wait.per_connection);
    timer.async_wait([self](const asio::error_code& ec) {
      if (!ec) self->socket.cancel();
    });
    asio::async_read_until(socket, asio::dynamic_buffer(request, kRequestLimitBytes), '\n',
                           [self, &wait](const asio::error_code&, std::size_t) { self->examine(wait); });
  }

  // Whatever arrived (a full line, the limit, the end, or the time limit).
  void examine(Wait& wait) {
    timer.cancel();
    CallbackOutcome outcome = read_callback(request, wait.state);
    std::fill(request.begin(), request.end(), '\0');
    if (!outcome.answered) return;  // nothing to answer: closed when dropped
    const bool signs_in = outcome.token.ok();
    reply = signs_in ? success_answer() : failure_answer();
    auto self = shared_from_this();
    auto token = std::make_shared<Result<std::string>>(std::move(outcome.token));
    asio::async_write(socket, asio::buffer(reply), [self, &wait, token, signs_in](const asio::error_code&, std::size_t) {
      asio::error_code ignored;
      self->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      if (signs_in) wait.finish(std::move(*token));
    });
  }
};

void accept_next(Wait& wait) {
  auto connection = std::make_shared<Connection>(wait.io);
  wait.acceptor.async_accept(connection->socket, [connection, &wait](const asio::error_code& ec) {
    if (ec) {
      if (ec != asio::error::operation_aborted) wait.finish(fail(platform::os_error_text(ec)));
      return;
    }
    connection->start(wait);
    accept_next(wait);
  });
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
  Wait wait{impl_->io, impl_->acceptor, std::string(state), per_connection, std::nullopt};
  asio::steady_timer timer(impl_->io);
  timer.expires_after(deadline);
  timer.async_wait([&wait](const asio::error_code& ec) {
    if (!ec) wait.finish(fail(std::string(kSignInTimedOut)));
  });
  accept_next(wait);
  impl_->io.run();
  // Abandon whatever is still pending: the handlers, and the connections
  // they hold, go with the context's queue.
  asio::error_code ignored;
  impl_->acceptor.close(ignored);
  timer.cancel();
  std::fill(wait.state.begin(), wait.state.end(), '\0');
  if (!wait.result) return fail(std::string(kSignInTimedOut));
  return std::move(*wait.result);
}

}  // namespace qm::auth
