#pragma once

// The page's answer types, written from the page types the command rows and
// the records' field tables carry (page_type.h): the TypeScript text that
// qm-command-table puts after the command table in the page's generated
// command module. The page's types.ts names these for its own code.

#include <span>
#include <string>

#include "app/common/page_type.h"
#include "app/lib/command_table.h"

namespace qm {

// The type as TypeScript writes it: "string", "Part", "Part[]",
// "(string | null)[]", "Record<string, InstalledDb>", "AuthUser | null".
std::string page_type_text(const PageType& type);

// An `export type Name = {...}` for every record the commands' answers hold,
// nested ones included, each once, in the order first met (a record before the
// records inside it), then `export interface CommandAnswers` with each
// command's answer under its name, in table order. A member written only
// when it has a value is `key?: T`. Two different records of one name, or
// a record member or command without a type, are broken rows (asserted).
std::string answer_types_ts(std::span<const CommandInfo> commands);

}  // namespace qm
