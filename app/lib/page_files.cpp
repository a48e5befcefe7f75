// Page request answering (see page_files.h).
#include "app/lib/page_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qm {
namespace {

// Extensions are lower case with their dot, as content_type_for builds them before comparing. The
// array's size must be raised along with the list, or an added row does not compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes = {{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".wasm", "application/wasm"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain"},
}};

// Static storage, since the 404 response points at these bytes instead of copying them.
constexpr std::string_view kNotFound = "Not Found";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so "%20" becomes a space (2 * 16 + 0 = 32) and "%2541" becomes "%41", not
// "A". An incomplete or non-hex escape such as "%4" or "%zz" stays as written.
std::string percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Looked for in the last segment only, so the dot in "/dir.d/file" does not count. The last dot
  // decides: "app.js.map" is typed by ".map".
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return std::string(type);
    }
  }
  return "application/octet-stream";
}

PageResponse serve_page_path(std::span<const PageFile> files, std::string_view request_path) {
  // Cut before decoding, so an escaped "%3F" remains part of the file name instead of starting a
  // query. With neither mark present, the whole path is kept.
  auto end = request_path.find_first_of("?#");
  std::string path = percent_decoded(request_path.substr(0, end));
  if (path.empty() || path == "/") path = "/index.html";

  // The binary search relies on `files` being sorted by path in byte order. It yields the first
  // entry not less than the path, which may be a different file, hence the equality test below.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const PageFile& f, const std::string& p) { return f.path < p; });
  PageResponse response;
  if (it == files.end() || it->path != path) {
    response.status = 404;
    response.content_type = "text/plain";
    response.data = reinterpret_cast<const unsigned char*>(kNotFound.data());
    response.size = kNotFound.size();
    return response;
  }
  response.status = 200;
  response.content_type = content_type_for(path);
  // Points at the table entry's bytes without copying, so they must outlive the response.
  response.data = it->data;
  response.size = it->size;
  return response;
}

}  // namespace qm
