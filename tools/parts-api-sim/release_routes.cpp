// The release server's routes: /releases/latest.json, the record of the
// newest release, and /releases/<package>, its signed package. The package
// and its .minisig file are made by the caller (a test signs them with a key
// made for the run); this file only serves them, or spoils them on request:
// tampered, cut, padded to a declared length, or followed by zeros without end.
#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "tools/parts-api-sim/sim_context.h"

namespace qm::sim {
namespace {

using Json = nlohmann::ordered_json;

// Offers one release over HTTP, with faults that can be switched on by option. The package and
// signature are read into memory once, when the routes are registered, and a flipped byte or
// changed key id is applied then. Length, cut, delay and chunking are worked out for each request
// in package, which sends the body in pieces of this size. latest and package build the file name
// with the same method, so the advertised address is the one that is served.
constexpr std::size_t kPieceBytes = 64 * 1024;
// Where an endless package gives up on a client that keeps reading.
constexpr std::uint64_t kEndlessBytes = 8ull * 1024 * 1024 * 1024;

std::string to_base64(const std::string& bytes) {
  // The length from libsodium includes the terminating NUL: 3 bytes need 5 here, of which 4 are
  // kept.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string from_base64(const std::string& text) {
  // Decoded data is never longer than its base64 text, so this size is enough; the real length is
  // set afterwards.
  std::string out(text.size(), '\0');
  size_t length = 0;
  // With no characters to ignore and no end pointer, the whole text must be valid base64. A stray
  // line ending makes it fail, so callers pass the bare line. Failure gives an empty string.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return {};
  }
  out.resize(length);
  return out;
}

// The .minisig text with the key id in its signature line changed, so that
// it names a key nobody has.
std::string with_other_key_id(const std::string& minisig) {
  auto first = minisig.find('\n');
  if (first == std::string::npos) return minisig;
  auto second = minisig.find('\n', first + 1);
  // The second line holds the signature in base64. Decoded, it starts with two bytes for the
  // algorithm, followed by eight for the key id.
  std::string line = minisig.substr(first + 1, second - first - 1);
  std::string raw = from_base64(line);
  if (raw.size() < 10) return minisig;
  // XOR with a nonzero value changes each of the eight bytes for certain. The algorithm bytes and
  // the signature itself stay as they were.
  for (std::size_t i = 2; i < 10; ++i) raw[i] = static_cast<char>(raw[i] ^ 0x5a);
  return minisig.substr(0, first + 1) + to_base64(raw) + minisig.substr(second);
}

// Holds the context by reference, so the context must outlive the server's handlers. An empty
// package_ pointer means that no release was given.
class ReleaseRoutes {
 public:
  explicit ReleaseRoutes(const SimContext& context) : context_(context) {
    if (context_.has("release-package")) {
      package_ = std::make_shared<std::string>(read_whole(context_.get("release-package")));
      // Flips one bit in the middle, so the size stays the same while the contents no longer match
      // the signature. An empty package has no byte to flip.
      if (context_.has("release-tampered") && !package_->empty()) (*package_)[package_->size() / 2] ^= 0x01;
    }
    signature_ = read_whole(context_.get("release-signature"));
    if (context_.has("release-wrong-key")) signature_ = with_other_key_id(signature_);
  }

  std::string package_name() const {
    return "quillmar-parts-" + context_.get("release-version", "9.9.9") + "-linux-x86_64.tar.gz";
  }

  void latest(httplib::Response& response) const {
    // release-none hides the release only here; package still serves the file to a client that
    // knows its name.
    if (!package_ || context_.has("release-none")) {
      response.status = 204;
      return;
    }
    Json record = {{"version", context_.get("release-version", "9.9.9")},
                   {"notes", "Fixes and improvements."},
                   {"pub_date", "2026-12-01T00:00:00Z"},
                   {"platforms",
                    {{"linux-x86_64",
                      {{"url", context_.base_url + "/releases/" + package_name()}, {"signature", to_base64(signature_)}}}}}};
    response.set_content(record.dump(), "application/json");
  }

  void package(const httplib::Request& request, httplib::Response& response) const {
    if (!package_ || request.matches[1] != package_name()) {
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    }
    // The provider runs after this method has returned, so it holds its own shared pointer to the
    // bytes.
    auto body = package_;
    // The bytes served: the package, then zeros up to a declared length or,
    // for an endless package, without end.
    std::uint64_t total = body->size();
    // A declared length below the package size has no effect, because the larger of the two is
    // used.
    if (context_.has("release-length")) total = std::max<std::uint64_t>(total, std::stoull(context_.get("release-length")));
    const bool endless = context_.has("release-endless");
    if (endless) total = kEndlessBytes;
    // A cut changes where sending stops but not total, so the client is still promised the full
    // length. A package of 1000 bytes is declared as 1000 and stops after 500.
    const std::uint64_t cut_at = context_.has("release-cut") ? body->size() / 2 : total;
    const auto delay = std::chrono::milliseconds(std::stoll(context_.get("release-chunk-delay-ms", "0")));
    auto zeros = std::make_shared<std::string>(kPieceBytes, '\0');
    auto piece = [body, zeros, cut_at, delay](std::uint64_t offset, httplib::DataSink& sink) {
      if (offset >= cut_at) return false;  // drops the connection
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      // A piece ends at the end of the package, so it never mixes package bytes with zeros, which
      // come from another buffer. With a package of 100000 bytes and a length of 200000, the
      // pieces are 65536 and 34464 bytes of package, then 65536 and 34464 zeros.
      const std::uint64_t end = std::min<std::uint64_t>(cut_at, offset < body->size() ? body->size() : cut_at);
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, end - offset));
      return sink.write(offset < body->size() ? body->data() + offset : zeros->data(), n);
    };
    // An endless body cannot declare its length, so it is sent chunked even without
    // release-chunked.
    if (context_.has("release-chunked") || endless) {
      auto chunks = [total, piece](std::size_t offset, httplib::DataSink& sink) {
        // A chunked body needs an explicit done to finish properly. When a cut is set, piece
        // returns false before this point and the closing chunk is not sent.
        if (offset >= total) {
          sink.done();
          return true;
        }
        return piece(offset, sink);
      };
      response.set_chunked_content_provider("application/gzip", chunks);
    } else {
      // The length left over that httplib passes in is not needed, because piece stops at cut_at,
      // which is never beyond total.
      response.set_content_provider(total, "application/gzip",
                                    [piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      return piece(offset, sink);
                                    });
    }
  }

 private:
  const SimContext& context_;
  std::shared_ptr<std::string> package_;
  std::string signature_;
};

}  // namespace

void register_release_routes(httplib::Server& server, SimContext& context) {
  // If libsodium cannot start, no release route is registered and these paths stay unknown to the
  // server.
  if (sodium_init() < 0) return;
  // Both handlers share this object and keep it alive. The files are read here, so changing them
  // later has no effect on a running server.
  auto routes = std::make_shared<ReleaseRoutes>(context);
  server.Get("/releases/latest.json",
             [routes](const httplib::Request&, httplib::Response& response) { routes->latest(response); });
  // This pattern also matches latest.json. httplib tries handlers in the order they were added, so
  // the exact route has to be registered first.
  server.Get(R"(/releases/([^/]+))", [routes](const httplib::Request& request, httplib::Response& response) {
    routes->package(request, response);
  });
}

std::string release_help() {
  return "  --release-package FILE    offer FILE (a gzip tar of VERSION and the program\n"
         "                            files) as the newest release; without it\n"
         "                            latest.json answers 204\n"
         "  --release-signature FILE  the package's .minisig file\n"
         "  --release-version V       the offered version (default 9.9.9)\n"
         "  --release-none            latest.json answers 204 (no update)\n"
         "  --release-chunked         send the package chunked, without a declared length\n"
         "  --release-tampered        flip one byte in the middle of the served package\n"
         "  --release-wrong-key       change the key id in the served signature\n"
         "  --release-cut             drop the connection halfway through the package\n"
         "  --release-length N        declare N bytes, sending zeros after the package\n"
         "  --release-endless         send zeros after the package without end (chunked)\n"
         "  --release-chunk-delay-ms N  wait N ms before each 64 KiB piece\n";
}

}  // namespace qm::sim
