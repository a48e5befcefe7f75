#pragma once

// The process-wide log destination behind log.h, used by the set-up code in
// this folder. Not for other modules.

#include "app/logging/log_filter.h"

namespace qm::logging::detail {

// Makes `filter` and the standard-output writer the process-wide destination
// (colour escape sequences on standard output when `colour`). Only the first
// call has an effect; before it, every event is dropped.
void install_destination(Filter filter, bool colour);

// True once install_destination has run (the file-writer slot exists).
bool destination_installed();

// Puts a writer for the open file descriptor `fd` into the file slot, taking
// ownership of `fd` and closing any writer there before. Lines go to it
// without colour.
void attach_file_writer(int fd);

// Writes `data` to `fd` in as few write calls as the system allows (one,
// normally), retrying after interruptions. False on a write error.
bool write_fully(int fd, std::string_view data);

}  // namespace qm::logging::detail
