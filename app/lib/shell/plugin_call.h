#pragma once

// What a plugin body in the window gets: the window, the arguments its row
// read (plugin_rows.h, or the development hooks' rows), through keys checked
// against that row while compiling, and the responder that answers the page.
// A body is written as
//
//   template <>
//   void run_plugin_body(PluginCall<"opener.openUrl">& c) {
//     open_url(c.text("url"), std::move(c.respond));
//   }
//
// and a plugin name no row has, a key its row does not list, a key asked for
// as another kind than its row's, or a row without a body does not compile.
// Main thread.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/common/json.h"
#include "app/lib/arg_reader.h"
#include "app/lib/command_call.h"
#include "app/lib/plugin_rows.h"
#include "app/lib/shell/host_window.h"

namespace qm::shell {

template <const auto& Rows, CommandName Name>
class RowPluginCall {
 public:
  static constexpr std::size_t kRow = command_call_detail::row_index(Rows, Name.view());
  static_assert(command_call_detail::rows_are_distinct(Rows), "two plugin rows share a name, or a row lists a key twice");
  static_assert(command_call_detail::words_match_kinds(Rows), "a word argument lists no words, or another kind lists some");

  template <ArgKind Kind>
  using Key = command_call_detail::RowKey<Rows, kRow, Kind>;

  RowPluginCall(HostWindow& host_in, const CommandArgs& args, const Json& sent_in, Responder respond_in)
      : host(host_in), sent(sent_in), respond(std::move(respond_in)), args_(args) {}

  HostWindow& host;
  // The whole argument value as the page sent it, for a body that passes a
  // value on untouched.
  const Json& sent;
  // Answers the page; once.
  Responder respond;

  const std::string& text(Key<ArgKind::text> key) const { return args_.text(key.index); }
  std::optional<std::string> optional_text(Key<ArgKind::optional_text> key) const {
    return args_.optional_text(key.index);
  }
  bool boolean(Key<ArgKind::boolean> key) const { return args_.boolean(key.index); }

 private:
  const CommandArgs& args_;
};

// A call of one of the page's plugins.
template <CommandName Name>
using PluginCall = RowPluginCall<plugin_rows::kRows, Name>;

// The body of each row; a row without one does not compile.
template <const auto& Rows, CommandName Name>
void run_plugin_body(RowPluginCall<Rows, Name>& call) = delete;

namespace plugin_call_detail {

using Body = void (*)(HostWindow&, const CommandArgs&, const Json&, Responder);

template <const auto& Rows, std::size_t Row>
void run_row(HostWindow& host, const CommandArgs& args, const Json& sent, Responder respond) {
  RowPluginCall<Rows, CommandName(Rows[Row].name)> call(host, args, sent, std::move(respond));
  run_plugin_body(call);
}

template <const auto& Rows, std::size_t... Row>
constexpr std::array<Body, sizeof...(Row)> bodies_of(std::index_sequence<Row...>) {
  return {&run_row<Rows, Row>...};
}

}  // namespace plugin_call_detail

// Runs the row of `Rows` named exactly `name`: reads `args` by the row (a
// value that cannot be read is answered with the argument-error text, as for
// commands) and hands them to the row's body. False, with `respond`
// untouched, when no row has the name.
template <const auto& Rows>
bool run_plugin_row(HostWindow& host, std::string_view name, const Json& args, Responder& respond) {
  static constexpr auto kBodies = plugin_call_detail::bodies_of<Rows>(std::make_index_sequence<std::size(Rows)>());
  for (std::size_t i = 0; i < std::size(Rows); ++i) {
    if (Rows[i].name != name) continue;
    auto read = read_row_args(Rows[i].name, Rows[i].args, args);
    if (!read) {
      respond(read.error());
    } else {
      kBodies[i](host, *read, args, std::move(respond));
    }
    return true;
  }
  return false;
}

}  // namespace qm::shell
