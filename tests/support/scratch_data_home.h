#pragma once

// A fresh folder that $XDG_DATA_HOME names while it lives, so whatever the
// application keeps in its data folder lands in a scratch one. The
// variable's old value comes back, and the folder goes, when it ends.

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace qm::testing_support {

class ScratchDataHome : public TempDir {
 private:
  ScopedEnv env_{{{"XDG_DATA_HOME", path().c_str()}}};
};

}  // namespace qm::testing_support
