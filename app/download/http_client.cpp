// Placeholder until the HTTP layer lands.
#include "app/download/http_client.h"

namespace qm::http {

Status stream(const Request& request, const std::function<Next(const Head&)>&,
              const std::function<Next(std::string_view)>&) {
  return fail("error sending request for url (" + request.url + ")");
}

Result<Response> fetch(const Request& request) { return fail("error sending request for url (" + request.url + ")"); }

std::string_view reason_phrase(long) { return ""; }

}  // namespace qm::http
