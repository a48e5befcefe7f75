#pragma once

// How the web view runs the page's WebAssembly (the STEP reader of the 3D
// tab, 7.6 MB). WebKitGTK's JavaScript engine starts a WebAssembly module in
// its interpreters and compiles a function only after it has run a while, so
// the reader's first model read there took 7-20 s and later ones got faster
// only over some twenty reads. With both interpreters off it compiles the
// whole module with its baseline compiler when the module is instantiated (in
// the reader's worker, off the page's thread), and the first read runs
// compiled code. Its optimising compiler is off as well: compiling the
// reader's hot functions again, while they ran, made a worker's first read
// three to four times slower on a busy machine (33-34 s against 9-11 s) and
// the next model's read no faster.

#include <array>

namespace qm::platform {

// The variables the engine reads in the web process: its two WebAssembly
// interpreters and its optimising WebAssembly compiler, each off when "0".
inline constexpr std::array<const char*, 3> kWebAssemblyTierVariables = {"JSC_useWasmIPInt", "JSC_useWasmLLInt",
                                                                        "JSC_useOMGJIT"};

// Turns all three off, unless the environment already sets any of them (the
// user's setting is kept). Call before the web view's processes start and
// before other threads run (it sets environment variables they inherit).
// True when it turned them off.
bool compile_webassembly_up_front();

}  // namespace qm::platform
