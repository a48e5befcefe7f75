// Printing a failure: its message as it is.

#include "app/common/result.h"

#include <ostream>

namespace qm {

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.message; }

}  // namespace qm
