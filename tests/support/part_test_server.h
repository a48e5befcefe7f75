#pragma once

// Test support for the download, auth and command tests: a tiny HTTP/1.1
// server on 127.0.0.1 that records every request's raw target and headers
// and answers with bytes the test scripts,
// so tests can send what no well-behaved server would (a 404 head whose body
// never comes, a lying gzip body, an unnamed status, an endless body). One
// thread per connection; each connection carries one request and is closed
// after it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing_support {

struct SeenRequest {
  std::string method;
  std::string target;  // as sent, not decoded
  std::vector<std::pair<std::string, std::string>> headers;

  bool has_header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
      std::string a = k, b = name;
      for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (auto& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (a == b) return true;
    }
    return false;
  }
};

struct Reply {
  std::string bytes;              // the whole answer: status line, headers, body
  bool hold_until_closed = false;  // keep the connection open until the client closes it (at most 10 s)
  // After `bytes`, the pieces this gives are sent until it gives "" or the
  // client stops reading (no byte taken for 5 s, or the connection closed):
  // an answer as long as the test wants, without building it first.
  std::function<std::string()> more = {};
};

// "HTTP/1.1 <status> <reason>" with a Content-Length and the body.
inline Reply http_reply(int status, const std::string& reason, const std::string& body,
                        const std::string& extra_headers = "") {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra_headers;
  if (status != 204 && status != 304) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return Reply{head + (status == 204 ? "" : body), false};
}

class TestServer {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;

  explicit TestServer(Handler handler) : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~TestServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    acceptor_.join();
    std::lock_guard lock(mu_);
    for (auto& t : workers_) t.join();
  }

  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  std::vector<SeenRequest> requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::size_t request_count() const { return requests().size(); }
  // Every byte the server has sent, on all connections.
  std::uint64_t sent_bytes() const { return sent_bytes_; }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) {
    std::string data;
    char buf[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
    SeenRequest req;
    auto line_end = data.find("\r\n");
    std::string line = data.substr(0, line_end);
    auto s1 = line.find(' ');
    auto s2 = line.rfind(' ');
    if (s1 != std::string::npos && s2 != std::string::npos && s2 > s1) {
      req.method = line.substr(0, s1);
      req.target = line.substr(s1 + 1, s2 - s1 - 1);
    }
    std::size_t pos = line_end == std::string::npos ? data.size() : line_end + 2;
    while (pos < data.size()) {
      auto end = data.find("\r\n", pos);
      if (end == std::string::npos || end == pos) break;
      std::string h = data.substr(pos, end - pos);
      auto colon = h.find(':');
      if (colon != std::string::npos) {
        std::string value = h.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        req.headers.emplace_back(h.substr(0, colon), value);
      }
      pos = end + 2;
    }
    {
      std::lock_guard lock(mu_);
      seen_.push_back(req);
    }
    Reply reply = handler_(req);
    bool open = send_all(client, reply.bytes);
    while (open && reply.more) {
      const std::string piece = reply.more();
      if (piece.empty()) break;
      open = send_all(client, piece);
    }
    if (reply.hold_until_closed) {
      for (int i = 0; i < 100 && !stopping_; ++i) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0 && ::recv(client, buf, sizeof buf, 0) <= 0) break;
      }
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
  }

  // False once the client has closed the connection or stopped reading.
  bool send_all(int client, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      pollfd p{client, POLLOUT, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
      sent_bytes_ += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> sent_bytes_{0};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<SeenRequest> seen_;
};

}  // namespace qm::testing_support
