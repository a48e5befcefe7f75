// Library keys that are safe to use as a file name.
#include "app/db/library_key.h"

namespace qm {

Status check_library_key(const std::string& key) {
  const bool unsafe = key.find('/') != std::string::npos || key.find('\\') != std::string::npos ||
                      key.find("..") != std::string::npos || key.find(':') != std::string::npos ||
                      key.find('\0') != std::string::npos;
  if (unsafe) return fail(std::string(kInvalidLibraryKey) + key);
  return ok_status();
}

}  // namespace qm
