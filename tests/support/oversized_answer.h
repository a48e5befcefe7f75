#pragma once

// Test helper: answers larger than any cap a client should hold, for the
// tests that check a client stops reading at its cap. Each is an HTTP 200
// whose body is too long in one way: a Content-Length over the cap, an
// endless chunked body, an endless body read until the connection closes,
// and for gzip bodies a bomb, an endless member and a body that is no gzip.
// Endless bodies end after about four times the cap plus 64 MiB, so a
// client that never stops still lets the test finish. With them, the check
// that a request gives its message within a memory bound, in a child.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/download/http_client.h"
#include "tests/support/in_child.h"
#include "tests/support/part_test_server.h"
#include "tests/support/peak_memory.h"
#include "tools/parts-api-sim/gzip_bytes.h"

namespace qm::testing_support {

// Pieces of `piece` until about `total` bytes have gone: an endless body
// for any client that stops at its cap.
inline std::function<std::string()> repeat(std::string piece, std::uint64_t total) {
  // The progress lives in the generator itself, so each copy of a reply
  // (one per request) sends its whole body.
  return [piece = std::move(piece), total, sent = std::uint64_t{0}]() mutable -> std::string {
    if (sent >= total) return "";
    sent += piece.size();
    return piece;
  };
}

// `data` as one chunk of a chunked body.
inline std::string chunk_of(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

// A 200 head with the given header lines.
inline std::string ok_head(const std::string& headers) {
  return "HTTP/1.1 200 OK\r\n" + headers + "Connection: close\r\n\r\n";
}

// A JSON text of exactly `bytes` bytes that decodes to an empty detail or
// catalog-shaped object if ever read whole: {"filler":"xxx…"}.
inline std::string json_of_size(std::uint64_t bytes) {
  const std::string open = "{\"filler\":\"", close = "\"}";
  return open + std::string(bytes - open.size() - close.size(), 'x') + close;
}

// A gzip member that never ends: its header with the first deflate block,
// then the same full-flushed block again and again. At level 9 each block
// is 1 MiB of zeros in about a kilobyte (a bomb); at level 0 it is stored,
// as long as the text it holds.
inline std::pair<std::string, std::string> endless_gzip(int level) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  const std::string zeros(1024 * 1024, '0');
  auto flush = [&] {
    std::string out(deflateBound(&zs, zeros.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    zs.avail_in = static_cast<uInt>(zeros.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FULL_FLUSH);
    out.resize(out.size() - zs.avail_out);
    return out;
  };
  std::string first = flush();
  std::string again = flush();
  deflateEnd(&zs);
  return {first, again};
}

enum class Shape {
  content_length,
  chunked,
  until_close,
  gzip_bomb,
  endless_gzip,
  not_gzip_chunked,
  bomb_members,   // many small members, each a bomb, together twice the cap
  gzip_in_gzip,   // a bomb inside a gzip (a gzip model sent with Content-Encoding: gzip)
};

inline std::string shape_name(Shape shape) {
  switch (shape) {
    case Shape::content_length: return "ContentLengthOverTheCap";
    case Shape::chunked: return "EndlessChunked";
    case Shape::until_close: return "EndlessUntilClose";
    case Shape::gzip_bomb: return "GzipBomb";
    case Shape::endless_gzip: return "EndlessGzip";
    case Shape::not_gzip_chunked: return "EndlessNotGzip";
    case Shape::bomb_members: return "BombMembers";
    case Shape::gzip_in_gzip: return "GzipInGzip";
  }
  return "";
}

// The answer for a body cap of `cap`: JSON text, or for a gzip body (the
// STEP model) stored gzip that decodes to no more than it takes.
inline qm::testing_support::Reply oversized_answer(Shape shape, std::uint64_t cap, bool gzip_body) {
  const std::uint64_t endless = 4 * cap + 64 * 1024 * 1024;
  const std::string filler(64 * 1024, 'x');
  const auto [first, again] = gzip_body ? endless_gzip(0) : std::pair<std::string, std::string>{"{\"filler\":\"", filler};
  switch (shape) {
    case Shape::content_length: {
      // A whole valid record one byte over the cap, offered in full.
      qm::testing_support::Reply r{ok_head("Content-Length: " + std::to_string(cap + 1) + "\r\n")};
      // The body is shared by the reply's copies (it is large), the progress
      // is each copy's own.
      r.more = [body = std::make_shared<const std::string>(json_of_size(cap + 1)),
                given = false]() mutable -> std::string {
        if (given) return "";
        given = true;
        return *body;
      };
      return r;
    }
    case Shape::chunked: {
      qm::testing_support::Reply r{ok_head("Transfer-Encoding: chunked\r\n") + chunk_of(first)};
      r.more = repeat(chunk_of(again), endless);
      return r;
    }
    case Shape::until_close: {
      qm::testing_support::Reply r{ok_head("") + first};
      r.more = repeat(again, endless);
      return r;
    }
    case Shape::gzip_bomb:
      // About 1,000 to 1: a few ten kilobytes that decode to twice the cap.
      return qm::testing_support::http_reply(200, "OK", sim::gzip_bytes(std::string(2 * cap, '0')));
    case Shape::endless_gzip: {
      const auto [bomb, bomb_again] = endless_gzip(9);
      qm::testing_support::Reply r{ok_head("Transfer-Encoding: chunked\r\n") + chunk_of(bomb)};
      r.more = repeat(chunk_of(bomb_again), endless);
      return r;
    }
    case Shape::not_gzip_chunked: {
      qm::testing_support::Reply r{ok_head("Transfer-Encoding: chunked\r\n") + chunk_of("ISO-10303-21;\n")};
      r.more = repeat(chunk_of(filler), endless);
      return r;
    }
    case Shape::bomb_members: {
      // Each member alone is far under the cap.
      const std::string member = sim::gzip_bytes(std::string(1024 * 1024, '0'));
      std::string body;
      for (std::uint64_t decoded = 0; decoded <= 2 * cap; decoded += 1024 * 1024) body += member;
      return qm::testing_support::http_reply(200, "OK", body);
    }
    case Shape::gzip_in_gzip:
      return qm::testing_support::http_reply(200, "OK", sim::gzip_bytes(sim::gzip_bytes(std::string(2 * cap, '0'))),
                                     "Content-Encoding: gzip\r\n");
  }
  return {};
}

inline constexpr const char* kWarmUpPath = "/warm-up";

// A server handler: a small 200 for kWarmUpPath, `reply` for anything else.
inline qm::testing_support::TestServer::Handler with_warm_up(std::function<qm::testing_support::Reply()> reply) {
  return [reply = std::move(reply)](const qm::testing_support::SeenRequest& request) {
    if (request.target == kWarmUpPath) return qm::testing_support::http_reply(200, "OK", "{}");
    return reply();
  };
}

// Checks that `request` gives `want` and, where memory is measured, that
// the peak resident memory grew by less than `bound_bytes` meanwhile, in a
// child. One small request to `base` + kWarmUpPath goes first, so what any
// first request sets up once (libcurl's and the allocator's own state) is
// not counted as the answer's cost. Sanitizer builds take no figures and
// run the request in the test process: their allocator has no fork
// handlers, and a child forked while a server thread allocates can hang on
// its lock.
inline void expect_outcome_within(const std::string& base, const std::function<std::string()>& request,
                                  const std::string& want, std::uint64_t bound_bytes) {
  const auto check = [&] {
    http::Request warm_up;
    warm_up.url = base + kWarmUpPath;
    ASSERT_TRUE(http::fetch(warm_up).ok());
    if (!measures_memory()) {
      EXPECT_EQ(request(), want);
      return;
    }
    std::string got;
    const std::uint64_t growth = peak_growth_bytes([&] { got = request(); });
    EXPECT_EQ(got, want);
    EXPECT_LT(growth, bound_bytes) << "grew by " << growth / 1024 << " KiB";
  };
  if (measures_memory()) {
    IN_CHILD(check());
  } else {
    check();
  }
}

}  // namespace qm::testing_support
