#pragma once

// A table of the page's library requests (searches with their pages, sorts
// and filters, the three counts, both facets), run through the command
// bodies, for the tests that compare answers across the answer cache and
// across a library's replacement. Close pairs sit side by side: requests
// that differ in one field (and, for some, in their answer), and requests
// that differ only in how they are written (a padded query, an empty
// filter, an unknown sort) and so answer the same.

#include <functional>
#include <string>
#include <vector>

#include "app/commands/search_commands.h"
#include "app/common/json_write.h"

// Argument records are written with designated initializers naming only
// the members a case sets; the rest stay empty on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qm::testing_support {

struct PageRequest {
  std::string name;
  std::function<Result<Json>(AppState&)> call;
};

// `library` names the library each request asks (none: every open one).
inline std::vector<PageRequest> page_requests(const OptionalText& library = std::nullopt) {
  std::vector<PageRequest> out;
  const auto search = [&](std::string name, SearchPartsArgs a) {
    a.library = library;
    out.push_back({"search " + name, [a](AppState& s) { return search_parts(s, a); }});
  };
  search("0402", {.query = "0402"});
  search("0402 padded", {.query = " 0402\t"});
  search("0402 limit 20", {.query = "0402", .limit = 20});
  search("0402 limit 20 offset 20", {.query = "0402", .limit = 20, .offset = 20});
  search("0402 offset 0", {.query = "0402", .offset = 0});
  search("0402 offset -5", {.query = "0402", .offset = -5});
  search("0402 limit 900", {.query = "0402", .limit = 900});
  search("0402 min stock 500", {.query = "0402", .min_stock = 500});
  for (const char* sort : {"stock_desc", "stock_asc", "price_asc", "price_desc", "lcsc_asc", "mpn_asc", "bogus"}) {
    // "bogus" names no sort: it reads as none (the command's argument
    // reader refuses it before any search).
    search(std::string("0402 ") + sort, {.query = "0402", .sort = parse_sort_key(std::string(sort))});
  }
  search("resistor", {.query = "resistor", .limit = 100});
  search("resistor 0402", {.query = "resistor 0402", .limit = 100});
  search("4.7k text match", {.query = "4.7k"});
  search("part number", {.query = "C1000"});
  search("blank", {.query = ""});
  search("blank, empty manufacturer", {.query = "", .filters = {.manufacturer = ""}});
  search("blank, Capacitors", {.query = "", .filters = {.category = "Capacitors"}});
  search("blank, Capacitors page 2", {.query = "", .offset = 50, .filters = {.category = "Capacitors"}});
  search("blank, Resistors", {.query = "", .filters = {.category = "Resistors"}});
  search("blank, package 0402", {.query = "", .filters = {.package = "0402"}});
  search("blank, package 0603", {.query = "", .filters = {.package = "0603"}});
  search("x7r, MLCC", {.query = "x7r", .filters = {.subcategory = "Multilayer Ceramic Capacitors MLCC - SMD/SMT"}});
  search("capacitance 0.1-1u", {.query = "", .filters = {.spec_filters = {SpecFilter{"Capacitance", {}, 1e-7, 1e-6}}}});
  search("capacitance 1-10u", {.query = "", .filters = {.spec_filters = {SpecFilter{"Capacitance", {}, 1e-6, 1e-5}}}});
  search("capacitance from 1u", {.query = "", .filters = {.spec_filters = {SpecFilter{"Capacitance", {}, 1e-6, {}}}}});
  search("capacitance to 1u", {.query = "", .filters = {.spec_filters = {SpecFilter{"Capacitance", {}, {}, 1e-6}}}});
  search("channels 2", {.query = "dual", .filters = {.spec_filters = {SpecFilter{"Number of Channels", {"2"}, {}, {}}}}});
  search("channels 1", {.query = "dual", .filters = {.spec_filters = {SpecFilter{"Number of Channels", {"1"}, {}, {}}}}});
  search("channels 1 or 2",
         {.query = "dual", .filters = {.spec_filters = {SpecFilter{"Number of Channels", {"1", "2"}, {}, {}}}}});
  search("channels 12", {.query = "dual", .filters = {.spec_filters = {SpecFilter{"Number of Channels", {"12"}, {}, {}}}}});

  const auto counts = [&](std::string name, OptionalText query, FilterSet f) {
    out.push_back({"categories " + name, [=](AppState& s) { return get_categories(s, library, query, f); }});
    out.push_back({"packages " + name, [=](AppState& s) { return get_packages(s, library, query, f); }});
    out.push_back({"manufacturers " + name, [=](AppState& s) { return get_manufacturers(s, library, query, f); }});
    out.push_back({"values Tolerance " + name,
                   [=](AppState& s) { return get_spec_value_facets(s, library, "Tolerance", query, f); }});
  };
  counts("unfiltered", std::nullopt, {});
  counts("blank", std::string("  "), {});
  counts("empty filters", std::string(""), {.manufacturer = "", .category = "", .subcategory = "", .package = ""});
  counts("0402", std::string("0402"), {});
  counts("0402 padded", std::string("0402 "), {});
  counts("resistor", std::string("resistor"), {});
  counts("0402 YAGEO", std::string("0402"), {.manufacturer = "YAGEO"});
  counts("Capacitors", std::nullopt, {.category = "Capacitors"});
  counts("Resistors", std::nullopt, {.category = "Resistors"});
  counts("package 0402", std::nullopt, {.package = "0402"});
  counts("x7r MLCC 0603", std::string("x7r"),
         {.subcategory = "Multilayer Ceramic Capacitors MLCC - SMD/SMT", .package = "0603"});
  counts("capacitance 0.1-1u", std::nullopt,
         {.category = "Capacitors", .spec_filters = {SpecFilter{"Capacitance", {}, 1e-7, 1e-6}}});
  counts("capacitance 1-10u", std::nullopt,
         {.category = "Capacitors", .spec_filters = {SpecFilter{"Capacitance", {}, 1e-6, 1e-5}}});
  counts("4.7k text match", std::string("4.7k"), {});
  for (const char* key : {"Voltage Rated", "Voltage Rated ", "Resistance"}) {
    out.push_back({std::string("values '") + key + "' Capacitors", [=](AppState& s) {
                     return get_spec_value_facets(s, library, key, std::nullopt, {.category = "Capacitors"});
                   }});
  }
  for (const OptionalText& sub : {OptionalText{}, OptionalText{""}, OptionalText{"Chip Resistor - Surface Mount"}}) {
    for (const char* category : {"Resistors", "Capacitors", ""}) {
      out.push_back({std::string("category facets ") + category + " / " + (sub ? "'" + *sub + "'" : "none"),
                     [=](AppState& s) { return get_category_facets(s, library, category, sub); }});
    }
  }
  return out;
}

// A request's answer as the page receives it: its reply text, or the failure.
inline std::string reply_of(const PageRequest& r, AppState& state) {
  auto answer = r.call(state);
  return answer ? json_value_text(*answer) : "failed: " + answer.error().message;
}

}  // namespace qm::testing_support

#pragma GCC diagnostic pop
