// The credential shapes of credential_scrub.h, each found by a scan of the
// text: every pass copies the text with the credentials it finds replaced.
#include "app/auth/credential_scrub.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace qm::auth {
namespace {

using Span = std::pair<std::size_t, std::size_t>;  // [first, last) of a credential

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_at(std::string_view text, std::size_t at, std::string_view lower_word) {
  if (at + lower_word.size() > text.size()) return false;
  for (std::size_t i = 0; i < lower_word.size(); ++i)
    if (lower(text[at + i]) != lower_word[i]) return false;
  return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_base64url(char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Where a credential's text ends: white space, quotes and the signs that
// end a value in a query, a header list or JSON.
bool ends_value(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '"': case '\'': case '&': case ',': case ';':
    case '}': case ')': case ']': case '<': case '>': case '\\':
      return true;
    default:
      return false;
  }
}

// Where the credential beginning at `from` ends; one an earlier pass
// replaced already ends after kRedacted (whose "]" would end a value).
std::size_t value_end(std::string_view text, std::size_t from) {
  if (text.compare(from, kRedacted.size(), kRedacted) == 0) return from + kRedacted.size();
  while (from < text.size() && !ends_value(text[from])) ++from;
  return from;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at;
}

// "Bearer <token>" at `at`.
std::optional<Span> bearer_at(std::string_view text, std::size_t at) {
  if (!equals_at(text, at, "bearer") || (at > 0 && is_letter(text[at - 1]))) return std::nullopt;
  const std::size_t first = skip_blanks(text, at + 6);
  if (first == at + 6) return std::nullopt;
  const std::size_t last = value_end(text, first);
  if (last == first) return std::nullopt;
  return Span{first, last};
}

// A value after a name ending in "token" at `at`: token=v, "token": "v",
// token: v.
std::optional<Span> named_token_at(std::string_view text, std::size_t at) {
  if (!equals_at(text, at, "token")) return std::nullopt;
  std::size_t i = at + 5;
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
  i = skip_blanks(text, i);
  if (i >= text.size() || (text[i] != '=' && text[i] != ':')) return std::nullopt;
  i = skip_blanks(text, i + 1);
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
  const std::size_t last = value_end(text, i);
  if (last == i) return std::nullopt;
  return Span{i, last};
}

// A JSON web token at `at`: eyJ..., ".", ..., ".", optional signature.
std::optional<Span> web_token_at(std::string_view text, std::size_t at) {
  if (text.compare(at, 3, "eyJ") != 0 || (at > 0 && is_base64url(text[at - 1]))) return std::nullopt;
  std::size_t i = at;
  for (int piece = 0; piece < 3; ++piece) {
    const std::size_t start = i;
    while (i < text.size() && is_base64url(text[i])) ++i;
    if (piece < 2) {
      if (i == start || i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  return Span{at, i};
}

// The text with every credential `find` finds replaced by kRedacted.
std::string redact(std::string_view text, const std::function<std::optional<Span>(std::string_view, std::size_t)>& find) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (auto found = find(text, at)) {
      out.append(text.substr(copied, found->first - copied));
      out += kRedacted;
      copied = at = found->second;
    } else {
      ++at;
    }
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string scrub_credentials(std::string_view text) {
  std::string out = redact(text, web_token_at);
  out = redact(out, bearer_at);
  return redact(out, named_token_at);
}

}  // namespace qm::auth
