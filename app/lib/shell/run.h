#pragma once

// Start-up of the application, in this order: the panic report, logging,
// the hold on the data folder (a second launch on the same folder shows the
// first one's window and ends here), the application state, the dispatcher, the application configuration
// (built on its own 8 MiB thread), then the window's event loop. When the
// loop is ready the window is created and then the log file is attached and
// the start line written. Closing the window ends the process.
//
// The application takes no command-line options. Development builds accept
// one switch, "--automation", which lets WebKitWebDriver drive the window.

namespace qm {

[[noreturn]] int run(int argc, char** argv);

}  // namespace qm
