#pragma once

// The event rows: every event the back end sends the page, with the page
// type of its payload, whose record's field table writes it. The exported
// table and the page's generated types are made from these, so the page
// keeps no copy of a payload's members.

#include "app/commands/library_commands.h"
#include "app/common/json_fields.h"
#include "app/lib/command_table.h"
#include "app/update/updater.h"

namespace qm::event_rows {

inline constexpr EventInfo kRows[] = {
    {kDownloadProgressEvent, page_type_of<DownloadProgress>},
    {update::kUpdateProgressEvent, page_type_of<update::UpdateProgress>},
};

}  // namespace qm::event_rows
