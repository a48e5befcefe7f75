#pragma once

// The page's answer types, written from the page types the command rows and
// the records' field tables carry (page_type.h): the TypeScript text that
// qm-command-table puts after the command table in the page's generated
// command module. The page's types.ts names these for its own code.

#include <span>
#include <string>

#include "app/common/json.h"
#include "app/common/page_type.h"
#include "app/common/result.h"
#include "app/lib/command_table.h"

namespace qm {

// The type as TypeScript writes it: "string", "Part", "Part[]",
// "(string | null)[]", "Record<string, InstalledDb>", "AuthUser | null".
std::string page_type_text(const PageType& type);

// An `export type Name = {...}` for every record the commands' answers hold
// and their record arguments take (the configuration, the spec filters),
// then those the plugins' answers and the events' payloads hold, nested ones
// included, each once, in the order first met (a record before the records
// inside it), then `export interface CommandAnswers` with each command's
// answer under its name, in table order, and, when there are any, `export
// interface PluginAnswers` and `export interface EventPayloads` the same way
// (under their quoted names). A member written only when it has a value is
// `key?: T`. Two different records of one name, or a record member, command,
// plugin or event without a type, are broken rows (asserted).
std::string answer_types_ts(std::span<const CommandInfo> commands, std::span<const PluginInfo> plugins = {},
                            std::span<const EventInfo> events = {});

// Whether `value` is what `type` says: a record's object holds each member
// that is always written and no member its type lacks, every value of its
// member's type. Fails at the first place that is not, named by its path
// from `$`: "$[2].unit_price: expected number, found a string",
// "$.libraries[0]: missing member `key`", "$: member `size` is not in
// LibraryStatus". For tests that hold a command's answer to its row.
Status check_answer(const Json& value, const PageType& type);

}  // namespace qm
