#pragma once

// The command rows: every command the page may invoke, in the page's order,
// with where its body runs and its arguments in reading order with their
// kinds (a word kind with its closed words, the enum's own list). This is
// the one place a command's name and argument keys are spelled; the bodies (dispatcher.cpp) read their arguments through keys
// checked against these rows while compiling (command_call.h), and the
// exported table (command_table_json) carries them to the page.

#include "app/common/part_source.h"
#include "app/db/search.h"
#include "app/kicad/request/import_request.h"
#include "app/lib/command_table.h"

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

inline constexpr CommandInfo kRows[] = {
    {"get_app_config", kInPlace, {}},
    {"save_app_config", kInPlace, {{"config", kConfig}}},
    {"add_recent_project", kInPlace, {{"dir", kText}}},
    {"frontend_log", kInPlace, {{"level", kText}, {"message", kText}}},
    {"open_log_dir", kInPlace, {}},
    {"get_debug_bundle", kInPlace, {}},
    {"search_parts", kQuery,
     {{"query", kText}, {"library", kOptionalText}, {"minStock", kOptionalInteger}, {"limit", kOptionalInteger},
      {"offset", kOptionalInteger}, {"sort", kOptionalWord, kSortKeyWords}, {"manufacturer", kOptionalText},
      {"category", kOptionalText}, {"subcategory", kOptionalText}, {"package", kOptionalText},
      {"specFilters", kFilters}}},
    {"get_part", kQuery, {{"lcsc", kInteger}, {"library", kOptionalText}}},
    // A count has no argument for the facet it counts.
    {"get_categories", kQuery,
     {{"library", kOptionalText}, {"query", kOptionalText}, {"manufacturer", kOptionalText},
      {"package", kOptionalText}, {"specFilters", kFilters}}},
    {"get_packages", kQuery,
     {{"library", kOptionalText}, {"query", kOptionalText}, {"manufacturer", kOptionalText},
      {"category", kOptionalText}, {"subcategory", kOptionalText}, {"specFilters", kFilters}}},
    {"get_manufacturers", kQuery,
     {{"library", kOptionalText}, {"query", kOptionalText}, {"category", kOptionalText},
      {"subcategory", kOptionalText}, {"package", kOptionalText}, {"specFilters", kFilters}}},
    {"get_category_facets", kQuery,
     {{"library", kOptionalText}, {"category", kText}, {"subcategory", kOptionalText}}},
    {"get_spec_value_facets", kQuery,
     {{"library", kOptionalText}, {"key", kText}, {"query", kOptionalText}, {"manufacturer", kOptionalText},
      {"category", kOptionalText}, {"subcategory", kOptionalText}, {"package", kOptionalText},
      {"specFilters", kFilters}}},
    {"get_library_status", kInPlace, {{"key", kText}}},
    {"get_available_libraries", kTask, {}},
    {"download_library", kTask, {{"key", kText}}},
    {"delete_library", kTask, {{"key", kText}}},
    {"detect_kicad", kInPlace, {}},
    {"validate_kicad_project", kInPlace, {{"dir", kText}}},
    {"list_kicad_projects", kInPlace, {{"dir", kText}}},
    {"import_part", kTask,
     {{"lcscId", kText}, {"scope", kWord, kImportScopeWords}, {"projectDir", kOptionalText}, {"symbolText", kText},
      {"symbolName", kText}, {"footprintText", kText}, {"footprintName", kText}, {"hasModel", kBoolean}}},
    {"get_part_detail", kTask, {{"lcsc", kInteger}, {"source", kOptionalWord, kPartSourceWords}, {"sourcePn", kOptionalText}}},
    {"get_part_step", kTask, {{"lcsc", kInteger}, {"source", kOptionalWord, kPartSourceWords}}},
    {"auth_sign_in", kTask, {}},
    {"auth_session", kTask, {}},
    {"auth_sign_out", kTask, {}},
    {"auth_token", kTask, {}},
};

}  // namespace qm::command_rows
