#pragma once

// The fixed limits on input from outside (the page, the harness's lines,
// files and server answers), each with the reason for its value. Code that
// enforces one names it from here.

#include <cstddef>

namespace qm::limits {

// Deepest nesting of arrays and objects accepted in any JSON text: deeper
// input is refused while it is read, before anything copies, prints, compares
// or frees the value, all of which recurse once per level. The page's
// deepest real value (a configuration record) is four levels deep; 512
// leaves ample room for anything a caller could mean while keeping those
// recursions a few hundred kilobytes of stack at most, far inside a worker
// thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Deepest nesting accepted in a part's detail record from the parts API.
// Its attribute values are re-encoded as JSON text for the page, and the
// record is cached per part; 128 levels is far more than the server has any
// use for.
inline constexpr std::size_t kMaxPartDetailDepth = 128;

}  // namespace qm::limits
