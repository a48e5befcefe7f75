#pragma once

// The page's files, compiled into the executable, and how a request for one
// is answered. Nothing is read from disk at run time.
//
// The table itself is generated at build time from the page build folder
// (ui/dist), or from a placeholder page when the page has not been built; see
// cmake/EmbedPage.cmake.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qm {

struct PageFile {
  std::string_view path;  // "/index.html", "/assets/index-abc.js"
  const unsigned char* data;
  std::size_t size;
};

// The generated table, sorted by path.
std::span<const PageFile> embedded_page_files();

// The bridge script injected into the page before its own scripts.
std::string_view embedded_bridge_script();

// The answer to one request of the window.
struct PageResponse {
  int status = 404;  // 200 or 404
  std::string content_type;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// The Content-Type for a file path, by its extension (the page's texts are
// UTF-8, which the browser assumes for scripts and the page declares).
// Unknown extensions are application/octet-stream.
std::string content_type_for(std::string_view path);

// Answers a request path (the URI's path, which may still carry a query or
// fragment, and percent escapes) from `files`. "/" is "/index.html"; a path
// that is not in the table answers 404 with a short text.
PageResponse serve_page_path(std::span<const PageFile> files, std::string_view request_path);

}  // namespace qm
