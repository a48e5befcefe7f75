#pragma once

#include <string>

#include "app/common/build_info.h"

namespace qm {

// The server addresses requests go to. They start as the build's settings;
// only the headless harness repoints them (at the local simulator), before
// any command runs.
struct Endpoints {
  std::string api_base = build::kApiBase;
  std::string site_base = build::kSiteBase;
  std::string release_base = build::kReleaseBase;
};

inline Endpoints& endpoints() {
  static Endpoints instance;
  return instance;
}

}  // namespace qm
