#pragma once

// How the web view paints the page. WebKitGTK paints with Skia on the GPU
// wherever it can make a GL context; on a machine without a GPU (no DRM
// render node: a virtual machine, a remote or virtual X server) that
// context is Mesa's software rasteriser, and painting through it costs the
// window whole frames: the first frames that show a canvas took 200-450 ms
// each under Xvfb, so a search typed just then reached the screen that much
// later. Painting on the CPU, as WebKitGTK did before it painted on the GPU,
// keeps those frames at the screen's rate. Compositing, WebGL included,
// stays on GL either way.

#include <filesystem>

namespace qm::platform {

// The variable WebKitGTK reads in its web process: painting on the CPU when set.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Asks the web view to paint on the CPU when `dri_dir` (/dev/dri) holds no
// GPU's render node (renderD*), unless the environment already says either
// way (the user's setting is kept). Call before the web view's processes start and before other threads run
// (it sets an environment variable they inherit). True when it asked.
bool paint_on_cpu_without_gpu(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace qm::platform
