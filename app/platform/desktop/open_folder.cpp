// Opening a folder in the file manager: GIO's default handler for
// inode/directory, else xdg-open as a plain child process.
#include "app/platform/desktop/open_folder.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "app/platform/os_error.h"

extern char** environ;

namespace qm::platform {

namespace {

constexpr std::string_view kProgramNotFound = "program not found";

// GIO knows the desktop's file manager from its MIME associations; nothing
// when none is configured (a bare session, a test run).
GAppInfo* default_folder_handler() { return g_app_info_get_default_for_type("inode/directory", FALSE); }

Status launch_with(GAppInfo* app, const std::filesystem::path& dir) {
  GFile* file = g_file_new_for_path(dir.c_str());
  GList files{file, nullptr, nullptr};
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch(app, &files, nullptr, &error);
  g_object_unref(file);
  if (launched) return ok_status();
  std::string message = error != nullptr ? error->message : "failed to start the file manager";
  if (error != nullptr) g_error_free(error);
  return fail(message);
}

}  // namespace

Status spawn_folder_opener(const std::string& program, const std::filesystem::path& dir) {
  std::string argument = dir.string();
  char* argv[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc == ENOENT || rc == EACCES) return fail(std::string(kProgramNotFound));
  if (rc != 0) return fail(os_error_text(rc));
  // Its exit status is of no interest, but it must be collected.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ok_status();
}

Status open_folder(const std::filesystem::path& dir) {
  GAppInfo* app = default_folder_handler();
  if (app == nullptr) return spawn_folder_opener(kFolderOpener, dir);
  Status launched = launch_with(app, dir);
  g_object_unref(app);
  if (launched) return launched;
  // The configured file manager would not start: xdg-open may know another.
  Status fallback = spawn_folder_opener(kFolderOpener, dir);
  return fallback ? fallback : launched;
}

}  // namespace qm::platform
