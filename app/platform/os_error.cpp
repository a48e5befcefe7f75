/*
 * Joins the system's description and the number, from a raw errno or a std::error_code.
 */
#include "app/platform/os_error.h"

#include <cstring>

namespace qm::platform {

// strerror may reuse its buffer, so its text is copied at once.
std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace qm::platform
