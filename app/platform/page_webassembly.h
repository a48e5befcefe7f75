#pragma once

// How the web view runs the page's WebAssembly (the STEP reader of the 3D
// tab, 7.6 MB). WebKitGTK's JavaScript engine starts a WebAssembly module in
// its interpreters and compiles a function only after it has run a while, so
// the reader's first model read there took 7-20 s and later ones got faster
// only over some twenty reads. With both interpreters off it compiles the
// whole module when the module is compiled (in the reader's worker, off the
// page's thread), and the first read runs compiled code.

#include <array>

namespace qm::platform {

// The variables the engine reads in the web process: its two WebAssembly
// interpreters, off when "0".
inline constexpr std::array<const char*, 2> kWebAssemblyInterpreterVariables = {"JSC_useWasmIPInt",
                                                                               "JSC_useWasmLLInt"};

// Turns both interpreters off, unless the environment already sets either
// (the user's setting is kept). Call before the web view's processes start and
// before other threads run (it sets environment variables they inherit).
// True when it turned them off.
bool compile_webassembly_up_front();

}  // namespace qm::platform
