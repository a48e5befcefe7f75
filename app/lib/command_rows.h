#pragma once

// The command rows: every command the page may invoke, in the page's order,
// with where its body runs, its arguments in reading order with their
// kinds (a word kind with its closed words, the enum's own list) and what it
// answers (the page type of its answer's record, whose field table writes
// it; the page's answer interfaces are made from these). This is
// the one place a command's name and argument keys are spelled; the bodies (dispatcher.cpp) read their arguments through keys
// checked against these rows while compiling (command_call.h), and the
// exported table (command_table_json) carries them to the page. A row that
// names a log target is logged by the dispatcher (command_log.h): the span
// named after the command with the listed arguments as fields, and its
// failure once.

#include <optional>
#include <string>
#include <vector>

#include "app/auth/auth_user.h"
#include "app/commands/library_commands.h"
#include "app/common/part_source.h"
#include "app/db/facets.h"
#include "app/db/part.h"
#include "app/db/search.h"
#include "app/download/catalog_answer.h"
#include "app/download/part_detail.h"
#include "app/kicad/kicad_install.h"
#include "app/kicad/kicad_project_check.h"
#include "app/kicad/request/import_request.h"
#include "app/state/config_keys.h"
#include "app/lib/command_table.h"
#include "app/logging/log.h"

namespace qm::command_rows {

inline constexpr CommandRun kInPlace = CommandRun::in_place;
inline constexpr CommandRun kTask = CommandRun::task;
inline constexpr CommandRun kQuery = CommandRun::query;

inline constexpr ArgKind kText = ArgKind::text;
inline constexpr ArgKind kOptionalText = ArgKind::optional_text;
inline constexpr ArgKind kInteger = ArgKind::integer;
inline constexpr ArgKind kOptionalInteger = ArgKind::optional_integer;
inline constexpr ArgKind kBoolean = ArgKind::boolean;
inline constexpr ArgKind kWord = ArgKind::word;
inline constexpr ArgKind kOptionalWord = ArgKind::optional_word;
inline constexpr ArgKind kFilters = ArgKind::filter_list;
inline constexpr ArgKind kConfig = ArgKind::configuration;

inline constexpr SpanForm kShownText = SpanForm::text;
inline constexpr SpanForm kShownJson = SpanForm::json;
inline constexpr SpanForm kShownOptional = SpanForm::optional;
inline constexpr SpanForm kShownNumber = SpanForm::number;
inline constexpr CommandLog kInAuthSpan{logging::kAuth, {}};

// What a command answers: a value of type T, written by T's codec, or nothing.
template <class T>
inline constexpr const PageType* kAnswers = page_type_of<T>;
inline constexpr const PageType* kNothing = &kPageNull;

inline constexpr CommandInfo kRows[] = {
    {"get_app_config", kInPlace, {}, kAnswers<AppConfig>},
    {"save_app_config", kInPlace, {{"config", kConfig}}, kNothing},
    {"add_recent_project", kInPlace, {{"dir", kText}}, kNothing},
    {"frontend_log", kInPlace, {{"level", kText}, {"message", kText}}, kNothing},
    {"open_log_dir", kInPlace, {}, kNothing},
    {"get_debug_bundle", kInPlace, {}, kAnswers<std::string>},
    {"search_parts", kQuery,
     {{"query", kText}, {"library", kOptionalText}, {"minStock", kOptionalInteger}, {"limit", kOptionalInteger},
      {"offset", kOptionalInteger}, {"sort", kOptionalWord, kSortKeyWords, kInvalidSort}, {"manufacturer", kOptionalText},
      {"category", kOptionalText}, {"subcategory", kOptionalText}, {"package", kOptionalText},
      {"specFilters", kFilters}, {"generation", kOptionalInteger}}, kAnswers<std::vector<Part>>},
    {"get_part", kQuery, {{"lcsc", kInteger}, {"library", kOptionalText}}, kAnswers<std::optional<Part>>},
    // A count has no argument for the facet it counts. The search family's
    // "generation" is the page's search it belongs to (query_flights.h).
    {"get_categories", kQuery,
     {{"library", kOptionalText}, {"query", kOptionalText}, {"manufacturer", kOptionalText},
      {"package", kOptionalText}, {"specFilters", kFilters}, {"generation", kOptionalInteger}},
     kAnswers<std::vector<CategoryCount>>},
    {"get_packages", kQuery,
     {{"library", kOptionalText}, {"query", kOptionalText}, {"manufacturer", kOptionalText},
      {"category", kOptionalText}, {"subcategory", kOptionalText}, {"specFilters", kFilters},
      {"generation", kOptionalInteger}}, kAnswers<std::vector<NameCount>>},
    {"get_manufacturers", kQuery,
     {{"library", kOptionalText}, {"query", kOptionalText}, {"category", kOptionalText},
      {"subcategory", kOptionalText}, {"package", kOptionalText}, {"specFilters", kFilters},
      {"generation", kOptionalInteger}}, kAnswers<std::vector<NameCount>>},
    {"get_category_facets", kQuery,
     {{"library", kOptionalText}, {"category", kText}, {"subcategory", kOptionalText},
      {"generation", kOptionalInteger}}, kAnswers<std::vector<CategoryFacet>>,
     {logging::kCommands,
      {{"library", "library", kShownOptional}, {"category", "category", kShownJson},
       {"subcategory", "subcategory", kShownOptional}}}},
    {"get_spec_value_facets", kQuery,
     {{"library", kOptionalText}, {"key", kText}, {"query", kOptionalText}, {"manufacturer", kOptionalText},
      {"category", kOptionalText}, {"subcategory", kOptionalText}, {"package", kOptionalText},
      {"specFilters", kFilters}, {"generation", kOptionalInteger}}, kAnswers<std::vector<ValueFacet>>,
     {logging::kCommands,
      {{"library", "library", kShownOptional}, {"key", "key", kShownJson}, {"query", "query", kShownOptional},
       {"manufacturer", "manufacturer", kShownOptional}, {"category", "category", kShownOptional},
       {"subcategory", "subcategory", kShownOptional}, {"package", "package", kShownOptional}}}},
    {"get_library_status", kInPlace, {{"key", kText}}, kAnswers<LibraryStatus>},
    {"get_available_libraries", kTask, {}, kAnswers<AvailableLibraries>},
    {"download_library", kTask, {{"key", kText}}, kNothing, {logging::kCommands, {{"key", "key", kShownText}}}},
    {"delete_library", kTask, {{"key", kText}}, kNothing, {logging::kCommands, {{"key", "key", kShownText}}}},
    {"detect_kicad", kInPlace, {}, kAnswers<std::optional<KicadInstall>>},
    {"validate_kicad_project", kInPlace, {{"dir", kText}}, kAnswers<KicadProjectInfo>},
    {"list_kicad_projects", kInPlace, {{"dir", kText}}, kAnswers<std::vector<std::string>>},
    {"import_part", kTask,
     {{"lcscId", kText}, {"scope", kWord, kImportScopeWords, kInvalidScope}, {"projectDir", kOptionalText}, {"symbolText", kText},
      {"symbolName", kText}, {"footprintText", kText}, {"footprintName", kText}, {"hasModel", kBoolean}},
     kAnswers<ImportResult>,
     {logging::kCommands, {{"lcscId", "lcsc", kShownText}, {"scope", "scope", kShownText}}}},
    {"get_part_detail", kTask,
     {{"lcsc", kInteger}, {"source", kOptionalWord, kPartSourceWords}, {"sourcePn", kOptionalText}},
     kAnswers<PartDetail>,
     {logging::kCommands,
      {{"lcsc", "lcsc", kShownNumber}, {"source", "source", kShownOptional},
       {"sourcePn", "source_pn", kShownOptional}}}},
    {"get_part_step", kTask, {{"lcsc", kInteger}, {"source", kOptionalWord, kPartSourceWords}},
     kAnswers<std::optional<std::string>>,
     {logging::kCommands, {{"lcsc", "lcsc", kShownNumber}, {"source", "source", kShownOptional}}}},
    {"auth_sign_in", kTask, {}, kAnswers<auth::AuthUser>, kInAuthSpan},
    {"auth_session", kTask, {}, kAnswers<std::optional<auth::AuthUser>>, kInAuthSpan},
    {"auth_sign_out", kTask, {}, kNothing, kInAuthSpan},
    {"auth_token", kTask, {}, kAnswers<std::optional<std::string>>, kInAuthSpan},
};

}  // namespace qm::command_rows
