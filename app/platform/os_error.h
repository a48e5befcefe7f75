#pragma once

// The text of a failure the operating system reports: its description
// followed by " (os error N)", as every message built from errno reads.

#include <string>
#include <system_error>

namespace qm::platform {

// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& error);

}  // namespace qm::platform
