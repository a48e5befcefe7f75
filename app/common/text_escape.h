#pragma once

// Quoting shared by the log lines, the JSON readers' messages and the debug
// bundle: one routine for quoted texts, one for control characters.

#include <string>
#include <string_view>

namespace qm {

// `text` in double quotes: backslash and double quote get a backslash,
// tab, carriage return, line feed and NUL are written \t \r \n \0, and every
// other control or invisible character (C0, DEL, C1, format characters, line
// and paragraph separators, spaces other than the plain space) as \u{hex}.
// Everything else, non-ASCII letters and the single quote included, stays.
// Ill-formed UTF-8 is first replaced as by `utf8::to_text_lossy`.
std::string quote_text(std::string_view text);

// The same escapes for control and invisible characters only, no quotes,
// backslashes and quotes unchanged: a message written this way stays on one
// line and cannot forge another log line.
std::string escape_controls(std::string_view text);

}  // namespace qm
