#pragma once

// The window process's hold on its data folder (platform::InstanceLock):
// taken before the application state is loaded, so a second launch on the
// same folder touches nothing; that launch asks the first to show its
// window and ends. Main thread only.

#include <filesystem>
#include <functional>

namespace qm::shell {

// Takes the lock on `folder` for the rest of the process. When another
// process holds it, asks that one to show its window and ends this process
// with status 0 once it has; when it does not answer (it is ending, or it is
// a tool without a window), waits a few seconds for the lock, then ends with
// status 1 and "Quillmar Parts is already running with the data folder
// <folder>" on standard error. A folder that cannot be locked at all (a
// folder in the lock file's place, a read-only folder without one, no
// descriptor left) is never run unlocked: the process ends with status 1,
// "Quillmar Parts cannot start: its data folder <folder> cannot be locked
// against a second copy (<why>)" on standard error and in the log (ERROR).
void hold_data_folder_or_exit(const std::filesystem::path& folder);

// Answers show requests on the main loop while the folder is held: each
// calls `show` on the main thread. A folder where no socket can be made is
// logged (WARN); a second launch then ends with status 1.
void serve_show_requests(const std::filesystem::path& folder, std::function<void()> show);

// Lets go of the folder (and stops answering), for a copy of this program
// that is about to take over.
void let_go_of_data_folder();

// After let_go_of_data_folder, when the new copy could not be started: holds
// the folder again as hold_data_folder_or_exit does and answers show
// requests as before.
void take_data_folder_back();

}  // namespace qm::shell
