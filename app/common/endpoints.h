#pragma once

// The server addresses the back end's requests go to: the parts API, the
// sign-in site and the release server. One value, decided once at start-up
// (the build's settings, or the headless harness's options pointing at the
// local simulator), held const in AppState and handed down to each request
// as the address it needs.

#include <string>

#include "app/common/build_info.h"

namespace qm {

struct Endpoints {
  std::string api_base = build::kApiBase;
  std::string site_base = build::kSiteBase;
  std::string release_base = build::kReleaseBase;
};

}  // namespace qm
