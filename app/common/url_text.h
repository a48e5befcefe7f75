#pragma once

// A URL as it may be shown in a message or the log: user information in its
// authority ("https://user:secret@host/...") is a credential, so it is
// replaced by "***". Everything else stays as given. And whether a URL lies
// on a given server.

#include <string>
#include <string_view>

namespace qm {

inline std::string url_for_display(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const std::size_t authority = scheme_end + 3;
  const std::size_t authority_end = url.find_first_of("/?#", authority);
  const std::string_view host_part = url.substr(authority, authority_end == std::string_view::npos ? std::string_view::npos : authority_end - authority);
  const std::size_t at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authority)) + "***" + std::string(url.substr(authority + at));
}

// Whether `url` lies on the server whose address is `base` (scheme and host,
// no trailing slash): it begins with the base and a slash, so neither
// another host ("https://api.example.com.evil/") nor another port passes.
inline bool is_on_server(std::string_view base, std::string_view url) {
  return url.size() > base.size() && url.substr(0, base.size()) == base && url[base.size()] == '/';
}

}  // namespace qm
