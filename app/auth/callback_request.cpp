/*
 * Turns one raw loopback request into a verdict on the sign-in. read_callback drives it:
 * request_target picks the target out of the bytes, callback_query checks it as the tail of a
 * loopback URL and cuts out the query, and form_pairs decodes that into names and values. The
 * state is judged before the token, so a request with a wrong state is refused without its token
 * being looked at.
 */
#include "app/auth/callback_request.h"

#include <cstdint>

#include "app/auth/site_requests.h"
#include "app/common/utf8.h"

namespace qm::auth {
namespace {

// The code point starting at s[i] of valid UTF-8, and its length.
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t& length) {
  // Continuation bytes are read unchecked, so a truncated sequence would read past the view;
  // request_target repairs the text before words gets here. The cast keeps bytes from 0x80 up from
  // turning negative where char is signed.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) {
    length = 1;
    return c;
  }
  if (c < 0xE0) {
    length = 2;
    return ((c & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  }
  if (c < 0xF0) {
    length = 3;
    // Example: E3 80 80 gives 3 << 12 with nothing added by the other two bytes, which is U+3000,
    // the ideographic space.
    return ((c & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  }
  length = 4;
  return ((c & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  // Whole code points are compared because 0x85 and 0xA0 also occur as continuation bytes: tested
  // byte by byte, the C3 85 of "Å" would split a word.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// `start` is npos while no word is open, so runs of white space yield no empty words. The views
// returned point into the text behind `line` and must not outlive it.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t length = 1;
    const bool space = is_white_space(code_point_at(line, i, length));
    if (space && start != std::string_view::npos) {
      out.push_back(line.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += length;
  }
  if (start != std::string_view::npos) out.push_back(line.substr(start));
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded (a "%" without two hex digits stays), optionally
// "+" as a space; the bytes as they come out.
std::string percent_decode(std::string_view s, bool plus_is_space) {
  std::string bytes;
  bytes.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (plus_is_space && s[i] == '+') {
      bytes += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      // Steps over both digits, so decoded output is not decoded again: "%2541" comes out as
      // "%41".
      i += 2;
    } else {
      bytes += s[i];
    }
  }
  return bytes;
}

// Escapes are decoded before the UTF-8 repair, since one character may be spread over several:
// "%C3%A9" must first become two bytes.
std::string form_decode(std::string_view s) { return utf8::to_text_lossy(percent_decode(s, true)); }

// check_authority has split off the raw delimiters by now, so signs such as "/" or "@" get here
// through escapes like "%2F" or "%40".
bool is_forbidden_host_char(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  constexpr std::string_view kForbidden = "#%/:<>?@[\\]^|";
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// One IPv4 part: decimal, 0x hexadecimal or 0 octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
    // Clamping keeps a long digit string from wrapping round to a small value; the clamped value
    // is over the limit check_ipv4 sets for any position.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // too big either way
  }
  return value;
}

// The last label alone decides whether the host must be an IPv4 address: "127.0.0.1.example" is a
// name, while "127.0.0.1999" has to pass check_ipv4.
bool ends_in_number(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && c >= '0' && c <= '9';
  // All-digit labels count even where ipv4_number refuses them: "09" is bad octal, and would
  // otherwise pass as a name instead of failing in check_ipv4.
  return digits || ipv4_number(last).has_value();
}

Status check_ipv4(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::vector<std::uint64_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    auto number = part.empty() ? std::nullopt : ipv4_number(part);
    if (!number) return fail("invalid IPv4 address");
    parts.push_back(*number);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Must come before the shift below: with more than five parts, 5 - parts.size() would wrap
  // round.
  if (parts.size() > 4) return fail("invalid IPv4 address");
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] > 255) return fail("invalid IPv4 address");
  }
  // The last part fills the bytes the others leave. "127.1" has two parts and a limit of 1 << 24;
  // with four parts the limit is 256, so the 1999 of "127.0.0.1999" fails.
  const std::uint64_t limit = 1ull << (8 * (5 - parts.size()));
  if (parts.back() >= limit) return fail("invalid IPv4 address");
  return ok_status();
}

Status check_authority(std::string_view authority) {
  const std::size_t at = authority.rfind('@');
  std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  const std::size_t colon = host_port.find(':');
  std::string_view host = host_port.substr(0, colon);
  if (host.empty()) return fail("empty host");
  if (colon != std::string_view::npos) {
    std::string_view port = host_port.substr(colon + 1);
    std::uint64_t value = 0;
    // An empty port passes. Testing the range after each digit keeps `value` from overflowing,
    // however many digits follow.
    for (char c : port) {
      if (c < '0' || c > '9') return fail("invalid port number");
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 65535) return fail("invalid port number");
    }
  }
  // The host is percent-decoded before it is examined.
  const std::string decoded = percent_decode(host, false);
  for (unsigned char c : decoded) {
    if (is_forbidden_host_char(c)) return fail("invalid domain character");
  }
  if (ends_in_number(decoded)) return check_ipv4(decoded);
  return ok_status();
}

}  // namespace

std::optional<std::string> request_target(std::string_view request) {
  const std::string text = utf8::to_text_lossy(request);
  std::string_view line = text;
  if (const std::size_t lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  auto parts = words(line);
  if (parts.size() < 2) return std::nullopt;
  // The words are views into the local `text`, so the target is copied out.
  return std::string(parts[1]);
}

Result<std::optional<std::string>> callback_query(std::string_view target) {
  // The URL parser drops leading and trailing C0 controls and spaces, and
  // every tab and line break.
  std::string url = "http://127.0.0.1";
  for (char c : target) {
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.pop_back();
  std::string_view rest = std::string_view(url).substr(7);
  const std::size_t authority_end = rest.find_first_of("/?#\\");
  if (Status ok = check_authority(rest.substr(0, authority_end)); !ok) return ok.error();
  if (authority_end == std::string_view::npos) return std::optional<std::string>{};
  rest = rest.substr(authority_end);
  // The fragment goes before "?" is looked for, so "/#?state=x" has no query.
  rest = rest.substr(0, rest.find('#'));
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return std::optional<std::string>{};
  return std::optional<std::string>(std::string(rest.substr(question + 1)));
}

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // After a trailing "&", `start` equals the size; that last round sees an empty piece, skips it
  // and breaks.
  while (start <= query.size()) {
    const std::size_t amp = query.find('&', start);
    std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      std::string_view name = piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      pairs.emplace_back(form_decode(name), form_decode(value));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return pairs;
}

CallbackOutcome read_callback(std::string_view request, std::string_view state) {
  CallbackOutcome outcome;
  auto target = request_target(request);
  if (!target) {
    outcome.token = fail(std::string(kMalformedCallback));
    return outcome;
  }
  // Set before the URL is examined, so a target that does not parse still counts as answered.
  outcome.answered = true;
  auto query = callback_query(*target);
  if (!query) {
    outcome.token = query.error();
    return outcome;
  }
  std::optional<std::string> got_state;
  std::optional<std::string> got_token;
  if (*query) {
    for (auto& [name, value] : form_pairs(**query)) {
      if (name == "state") got_state = std::move(value);
      if (name == "token") got_token = std::move(value);
    }
  }
  // A missing state counts as wrong. The token errors below leave this flag true, so the caller
  // can tell them from a stray request.
  outcome.right_state = got_state && *got_state == state;
  if (!outcome.right_state) {
    outcome.token = fail(std::string(kStateMismatch));
  } else if (!got_token) {
    outcome.token = fail(std::string(kNoToken));
  } else if (got_token->empty() || !is_sendable_token(*got_token)) {
    // An empty token is no credential: sent, it would be a bare "Bearer ".
    outcome.token = fail(std::string(kInvalidToken));
  } else {
    outcome.token = std::move(*got_token);
  }
  return outcome;
}

}  // namespace qm::auth
