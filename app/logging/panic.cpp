// The panic report. A panic is an explicit `panic` call or an exception (or
// a bare std::terminate) that escapes to the terminate handler. Either way
// the report goes to the log as one ERROR event and is appended to panic.log
// in log_dir(), the previous handler runs, and the process aborts: nothing
// is unwound and nothing recovers.
#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include "app/common/build_info.h"
#include "app/logging/log.h"
#include "app/logging/log_files.h"
#include "app/logging/log_internal.h"
#include "app/logging/log_setup.h"

#ifdef QM_HAVE_LIBBACKTRACE
#include <backtrace.h>
#else
#include <execinfo.h>
#endif

namespace qm::logging {

namespace {

constexpr std::string_view kNonStringPayload = "<non-string panic payload>";
constexpr std::string_view kUnknownLocation = "<unknown location>";

std::terminate_handler g_previous_handler = nullptr;
// Per thread, so a panic here does not silence another thread's report. Nothing clears it, since
// the process is on its way to abort.
thread_local bool t_panicking = false;

// __cxa_demangle returns a malloc'ed buffer, hence the std::free deleter. A name it rejects is
// returned unchanged, and null becomes a placeholder.
std::string demangle(const char* name) {
  if (name == nullptr) return "<unknown>";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

#ifdef QM_HAVE_LIBBACKTRACE
// Reaches the callbacks through libbacktrace's void* argument. The index advances only for frames
// that are printed, so the numbering has no gaps.
struct Frames {
  backtrace_state* state = nullptr;
  std::string text;
  int index = 0;
};

// Here data is the address of on_frame's function pointer. Without a symbol it stays null, and
// demangle then supplies the placeholder.
void on_symbol(void* data, uintptr_t, const char* name, uintptr_t, uintptr_t) {
  if (name != nullptr) *static_cast<const char**>(data) = name;
}

void on_symbol_error(void*, const char*, int) {}

int on_frame(void* data, uintptr_t pc, const char* file, int line, const char* function) {
  auto* frames = static_cast<Frames*>(data);
  // An all-ones pc names no real frame. Returning 0 continues the walk; a nonzero value would stop
  // it.
  if (pc == static_cast<uintptr_t>(-1)) return 0;
  if (function == nullptr) {
    // No debug information: the symbol table may still name it.
    backtrace_syminfo(frames->state, pc, on_symbol, on_symbol_error, &function);
  }
  char head[64];
  std::snprintf(head, sizeof head, "%4d: 0x%016lx - ", frames->index++, static_cast<unsigned long>(pc));
  frames->text += head;
  frames->text += demangle(function);
  frames->text += '\n';
  if (file != nullptr) frames->text += "             at " + std::string(file) + ":" + std::to_string(line) + "\n";
  return 0;
}

void on_backtrace_error(void* data, const char* message, int) {
  static_cast<Frames*>(data)->text += "      <backtrace unavailable: " + std::string(message) + ">\n";
}

std::string capture_backtrace() {
  Frames frames;
  frames.state = backtrace_create_state(nullptr, 1, on_backtrace_error, &frames);
  // When the state is null, the text holds whatever on_backtrace_error wrote. The 2 skips the
  // innermost frames, which belong to building the report.
  if (frames.state != nullptr) backtrace_full(frames.state, 2, on_frame, on_backtrace_error, &frames);
  return frames.text;
}
#else
std::string capture_backtrace() {
  void* addresses[128];
  const int n = ::backtrace(addresses, 128);
  // One malloc'ed block holds the array and its strings, so a single free releases both. On null,
  // each frame prints <unknown>.
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(addresses, n), std::free);
  std::string text;
  // The two innermost entries are dropped and the rest renumbered: entry 2 prints as 0, entry 3 as
  // 1.
  for (int i = 2; i < n; ++i) {
    text += "  " + std::to_string(i - 2) + ": " + (symbols ? symbols.get()[i] : "<unknown>") + "\n";
  }
  return text;
}
#endif

std::string build_report(std::string_view location, std::string_view message) {
  std::string backtrace = capture_backtrace();
  while (!backtrace.empty() && backtrace.back() == '\n') backtrace.pop_back();
  std::string report = "PANIC at ";
  report += location;
  report += ": ";
  report += message;
  report += "\nVersion: ";
  report += build::kAppVersion;
  report += " | OS: ";
  report += build::os_and_arch();
  report += "\nBacktrace:\n";
  report += backtrace;
  return report;
}

void append_to_panic_log(const std::string& report) {
  const std::filesystem::path dir = log_dir();
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const std::filesystem::path file = dir / kPanicLogName;
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::time_t now = std::time(nullptr);
  // A clock failure gives -1, which is written as [0]. The blank line after each report separates
  // the entries.
  const std::string entry = "[" + std::to_string(now > 0 ? now : 0) + "] " + report + "\n\n";
  (void)detail::write_fully(fd, entry);
  ::close(fd);
}

void write_report(std::string_view location, std::string_view message) {
  const std::string report = build_report(location, message);
  error(kLogging, report);
  append_to_panic_log(report);
}

// Restores the default action and unblocks SIGABRT in this thread, so that no handler installed
// elsewhere runs before the process dies.
[[noreturn]] void abort_now() {
  std::signal(SIGABRT, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGABRT);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::abort();
}

// A panic inside the report itself goes straight to the abort.
bool enter_panic() {
  if (t_panicking) return false;
  t_panicking = true;
  return true;
}

// Rethrowing lets the catch clauses sort the exception by type. This needs the exception to be
// still current, as it is inside the terminate handler.
std::string current_exception_message() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    // Building a std::string from a null pointer is undefined, so a thrown null const char* gets
    // the placeholder.
    return s != nullptr ? std::string(s) : std::string(kNonStringPayload);
  } catch (...) {
    return std::string(kNonStringPayload);
  }
}

[[noreturn]] void on_terminate() {
  if (enter_panic()) write_report(kUnknownLocation, current_exception_message());
  // Done before the previous handler runs, because that one may abort by itself and never come
  // back to abort_now.
  std::signal(SIGABRT, SIG_DFL);
  // The standard handler prints the exception to standard error and aborts.
  if (g_previous_handler != nullptr) g_previous_handler();
  abort_now();
}

}  // namespace

void install_panic_hook() {
  std::terminate_handler previous = std::set_terminate(on_terminate);
  // On a second call set_terminate hands back on_terminate itself; storing that would make the
  // handler call itself without end.
  if (previous != on_terminate) g_previous_handler = previous;
}

// This path does not go through g_previous_handler: it writes its own notice to standard error and
// aborts.
void panic(std::string_view message, std::source_location where) {
  if (enter_panic()) {
    const std::string location =
        std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
    write_report(location, message);
    // What the default handler of a panic shows on standard error.
    const std::string notice = "thread panicked at " + location + ":\n" + std::string(message) + "\n";
    (void)detail::write_fully(STDERR_FILENO, notice);
  }
  abort_now();
}

}  // namespace qm::logging
