// The part data the simulator serves is the demo's data and the page's test
// data: every record must decode as a PartDetail, every symbol must be a
// well-formed symbol_ndjson text, every footprint must pass the qmfp
// validation, the symbol's pins must match the footprint's pads, and every
// STEP model must be a complete AP214 file. The checks below are written from
// those formats, independently of the generator; the generator itself is
// linked from the simulator's part-data library.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "app/download/part_api.h"
#include "app/download/part_detail.h"
#include "app/download/step_fetch.h"
#include "tests/support/library_download_test_sim.h"
#include "tools/parts-api-sim/gzip_bytes.h"
#include "tools/parts-api-sim/part_data.h"

namespace qm {
namespace {

using J = nlohmann::ordered_json;
using sim::PartRow;
using testing_support::generate_library;
using testing_support::SimServer;
using testing_support::TempDir;

// ------------------------------------------------------------ qmfp checks

struct QmfpFault {
  // Not derived from std::exception, so only a handler that names this type catches it. Any other
  // exception thrown during validation passes through qmfp_fault and fails the test.
  std::string message;
};

// Error messages list the names in this order.
const std::vector<std::string> kLayers = {"copper.front", "copper.back", "copper.all", "silk.front", "silk.back",
                                          "mask.front",   "mask.back",   "paste.front", "paste.back", "fab.front",
                                          "fab.back",     "courtyard.front", "courtyard.back", "doc", "edge"};

// A null pointer stands for a missing member and prints as "undefined", while a member holding
// JSON null prints as "null", so messages keep the two apart.
std::string shown(const J* v) { return v ? v->dump() : "undefined"; }

// The pointer leads into the object and is good only while the document lives unchanged. Every
// check below takes such a pointer, which lets one function handle both a missing member and one
// of the wrong type.
const J* member(const J& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Throwing ends the whole validation at the first fault. The checks rely on it: code after a check
// may dereference the pointer, because a null one never gets past it.
[[noreturn]] void fault(const std::string& text) { throw QmfpFault{"qmfp: " + text}; }

// Like the checks after it, this makes the member required. The null test must come first, since
// the type test dereferences the pointer. For an optional member the caller looks first and calls
// only when it is there.
void check_string(const J* v, const std::string& path) {
  if (!v || !v->is_string()) fault(path + " must be a string, got " + shown(v));
}
void check_number(const J* v, const std::string& path) {
  if (!v || !v->is_number() || !std::isfinite(v->get<double>())) fault(path + " must be a finite number, got " + shown(v));
}
void check_enum(const J* v, const std::string& path, const std::string& kind, const std::vector<std::string>& list) {
  if (v && v->is_string() && std::find(list.begin(), list.end(), v->get<std::string>()) != list.end()) return;
  std::string joined;
  for (const auto& s : list) joined += (joined.empty() ? "" : ", ") + s;
  fault(path + " has unknown " + kind + " " + shown(v) + " \u2014 expected one of: " + joined);
}
void check_object(const J* v, const std::string& path) {
  if (!v || !v->is_object()) fault(path + " must be an object, got " + shown(v));
}
void check_array(const J* v, const std::string& path) {
  if (!v || !v->is_array()) fault(path + " must be an array (required by the qmfp schema), got " + shown(v));
}
// check_object has to run first, because the two lines after it dereference the pointer.
void check_point(const J* v, const std::string& path) {
  check_object(v, path);
  check_number(member(*v, "x"), path + ".x");
  check_number(member(*v, "y"), path + ".y");
}
// An empty list passes. Where a minimum number of points matters, the caller checks it.
void check_points(const J* v, const std::string& path) {
  check_array(v, path);
  for (std::size_t i = 0; i < v->size(); ++i) check_point(&(*v)[i], path + "[" + std::to_string(i) + "]");
}
void check_layer(const J* v, const std::string& path) { check_enum(v, path, "layer", kLayers); }

// Walks the name, then pads, shapes and texts, and throws QmfpFault at the first fault in that
// order, wherever it stands in the text. With no pads, shapes or texts at all the three arrays
// must still be present, though they may be empty.
void validate_qmfp(const J& doc) {
  check_object(&doc, "document");
  check_string(member(doc, "name"), "doc \"name\"");
  // Optional members are checked only when present, and a JSON null counts as present. That is why
  // "rotation":null is refused below while a pad with no rotation passes.
  if (auto d = member(doc, "description")) check_string(d, "doc \"description\"");
  if (auto t = member(doc, "tags")) check_string(t, "doc \"tags\"");
  const J* pads = member(doc, "pads");
  check_array(pads, "doc \"pads\"");
  for (std::size_t i = 0; i < pads->size(); ++i) {
    const std::string P = "pads[" + std::to_string(i) + "]";
    const J& pad = (*pads)[i];
    check_object(&pad, P);
    check_string(member(pad, "number"), P + ".number");
    check_enum(member(pad, "type"), P + ".type", "pad type", {"smd", "thru_hole", "np_thru_hole"});
    check_enum(member(pad, "shape"), P + ".shape", "pad shape", {"rect", "roundrect", "circle", "oval", "custom"});
    check_point(member(pad, "at"), P + ".at");
    if (auto r = member(pad, "rotation")) check_number(r, P + ".rotation");
    const J* size = member(pad, "size");
    check_object(size, P + ".size");
    check_number(member(*size, "w"), P + ".size.w");
    check_number(member(*size, "h"), P + ".size.h");
    if (auto r = member(pad, "roundrectRatio")) check_number(r, P + ".roundrectRatio");
    const J* layers = member(pad, "layers");
    check_array(layers, P + ".layers");
    for (std::size_t j = 0; j < layers->size(); ++j) {
      const std::string L = P + ".layers[" + std::to_string(j) + "]";
      check_layer(&(*layers)[j], L);
      // "doc" is a known layer and passes check_layer, so pads need this extra test. Each layer
      // gets both tests before the next one is looked at: for ["copper.front","doc","bad"] the
      // fault is at layers[1], and "bad" is never reached.
      if ((*layers)[j] == "doc") fault(L + " is \"doc\" \u2014 a pad cannot sit on the doc layer");
    }
    if (auto drill = member(pad, "drill")) {
      check_object(drill, P + ".drill");
      check_enum(member(*drill, "shape"), P + ".drill.shape", "drill shape", {"circle", "oblong"});
      check_number(member(*drill, "w"), P + ".drill.w");
      check_number(member(*drill, "h"), P + ".drill.h");
      if (auto o = member(*drill, "offset")) check_point(o, P + ".drill.offset");
    }
    const J* polygon = member(pad, "polygon");
    if (polygon) check_points(polygon, P + ".polygon");
    // A polygon may be given for any shape, but a custom pad depends on it, and fewer than three
    // points enclose no area. Reading shape and number with [] on a const object needs them to
    // exist, which the checks at the top of the loop have established.
    if (pad["shape"] == "custom" && (!polygon || polygon->size() < 3))
      fault(P + " custom pad " + pad["number"].dump() + " has no polygon outline");
  }
  const J* shapes = member(doc, "shapes");
  check_array(shapes, "doc \"shapes\"");
  for (std::size_t i = 0; i < shapes->size(); ++i) {
    const std::string S = "shapes[" + std::to_string(i) + "]";
    const J& shape = (*shapes)[i];
    check_object(&shape, S);
    check_enum(member(shape, "kind"), S + ".kind", "shape kind", {"line", "polyline", "rect", "circle", "arc", "polygon"});
    check_layer(member(shape, "layer"), S + ".layer");
    // Converts without a type test because check_enum has just proved that kind is one of the
    // listed strings.
    const std::string kind = shape["kind"];
    // These two lambdas make a member required and build its path, so num("width") on the first
    // shape reports faults as shapes[0].width.
    auto num = [&](const char* k) { check_number(member(shape, k), S + "." + k); };
    auto point = [&](const char* k) { check_point(member(shape, k), S + "." + k); };
    // A line's two ends and a rectangle's two opposite corners use the same member names, so one
    // branch covers both.
    if (kind == "line" || kind == "rect") {
      point("start"), point("end"), num("width");
    } else if (kind == "polyline") {
      check_points(member(shape, "points"), S + ".points");
      num("width");
    } else if (kind == "circle") {
      point("center"), num("radius"), num("width");
    } else if (kind == "arc") {
      point("start"), point("end"), num("angle"), num("width");
    } else {
      // Reached by polygons only, as the other five kinds are handled above. A kind added to the
      // list without a branch of its own would be checked as a polygon.
      check_points(member(shape, "outline"), S + ".outline");
      // Each hole is itself a list of points. Holes are valid at this stage; qmfp_fault turns them
      // down afterwards.
      if (auto holes = member(shape, "holes")) {
        check_array(holes, S + ".holes");
        for (std::size_t h = 0; h < holes->size(); ++h)
          check_points(&(*holes)[h], S + ".holes[" + std::to_string(h) + "]");
      }
    }
  }
  const J* texts = member(doc, "texts");
  check_array(texts, "doc \"texts\"");
  for (std::size_t i = 0; i < texts->size(); ++i) {
    const std::string T = "texts[" + std::to_string(i) + "]";
    const J& t = (*texts)[i];
    check_object(&t, T);
    check_enum(member(t, "role"), T + ".role", "text role", {"reference", "value", "user", "doc"});
    check_string(member(t, "text"), T + ".text");
    check_point(member(t, "at"), T + ".at");
    if (auto r = member(t, "rotation")) check_number(r, T + ".rotation");
    check_layer(member(t, "layer"), T + ".layer");
    check_number(member(t, "size"), T + ".size");
    check_number(member(t, "thickness"), T + ".thickness");
  }
}

// "" when the document passes, else the first fault.
std::string qmfp_fault(const std::string& text) {
  J doc;
  try {
    // Parsing has its own try block so that text which is no JSON is reported apart from a
    // document with a wrong structure.
    doc = J::parse(text);
  } catch (const std::exception& e) {
    return std::string("not JSON: ") + e.what();
  }
  try {
    validate_qmfp(doc);
  } catch (const QmfpFault& f) {
    return f.message;
  }
  // Beyond the validation, what the KiCad conversion refuses: arcs of a full
  // turn and polygons with holes.
  for (const auto& s : doc["shapes"]) {
    // The members can be read directly because validation has passed. The absolute value covers
    // both directions of turn, and the small margin treats 359.9999995 as a full turn while 359.9
    // is still an arc.
    if (s["kind"] == "arc" && std::abs(s["angle"].get<double>()) >= 360 - 1e-6) return "full-turn arc";
    // An empty holes array is accepted, since it leaves the polygon whole.
    if (s["kind"] == "polygon" && s.contains("holes") && !s["holes"].empty()) return "polygon with holes";
  }
  return "";
}

TEST(QmfpCheck, ReportsTheFirstFault) {
  // A pad with every required member, used in the last case to show that a correct document gives
  // an empty result.
  const std::string ok_pad =
      R"({"number":"1","type":"smd","shape":"rect","at":{"x":0,"y":0},"size":{"w":1,"h":1},"layers":["copper.front"]})";
  // Most documents stop being complete right after the fault they show. The "SMD" pad has no shape
  // or position, for example, which is harmless because the check ends at its type.
  struct Case {
    std::string doc, fault;
  } cases[] = {
      {"[1]", "qmfp: document must be an object, got [1]"},
      {R"({"name":"x","pads":[],"shapes":[]})",
       "qmfp: doc \"texts\" must be an array (required by the qmfp schema), got undefined"},
      {R"({"name":"x","pads":[{"number":"1","type":"SMD"}],"shapes":[],"texts":[]})",
       "qmfp: pads[0].type has unknown pad type \"SMD\" \u2014 expected one of: smd, thru_hole, np_thru_hole"},
      {R"({"name":"x","pads":[{"number":"1","type":"smd","shape":"rect","at":{"x":0,"y":0},"rotation":null}],"shapes":[],"texts":[]})",
       "qmfp: pads[0].rotation must be a finite number, got null"},
      {R"({"name":"x","pads":[{"number":"1","type":"smd","shape":"rect","at":{"x":0,"y":0},"size":{"w":1,"h":1},"layers":["copper.front","doc","bad"]}],"shapes":[],"texts":[]})",
       "qmfp: pads[0].layers[1] is \"doc\" \u2014 a pad cannot sit on the doc layer"},
      {R"({"name":"x","pads":[{"number":"7","type":"smd","shape":"custom","at":{"x":0,"y":0},"size":{"w":1,"h":1},"layers":[],"polygon":[{"x":0,"y":0},{"x":1,"y":0}]}],"shapes":[],"texts":[]})",
       "qmfp: pads[0] custom pad \"7\" has no polygon outline"},
      {R"({"name":"x","pads":[)" + ok_pad + R"(],"shapes":[{"kind":"arc","layer":"doc","start":{"x":0,"y":0},"end":{"x":1,"y":0},"angle":90,"width":0.1}],"texts":[]})",
       ""},
  };
  // Compares whole messages, so the wording, the dash and the order of the allowed names are all
  // fixed by these cases.
  for (const auto& c : cases) EXPECT_EQ(qmfp_fault(c.doc), c.fault) << c.doc;
}

// ------------------------------------------------------------ symbol checks

struct SymbolFacts {
  // Filled in by symbol_fault, and complete only when that returned "".
  std::string name;
  // Must be empty before the call. symbol_fault inserts into it and takes a number already there
  // for a repeated one, so a second symbol needs a fresh SymbolFacts.
  std::set<std::string> pin_numbers;
};

// The type test must come first, because get<double> throws on a value that is no number.
bool finite_number(const J& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// "" when the text is a well-formed symbol: every line a JSON array of a
// known kind and long enough, numbers where coordinates go, one named PART,
// a Designator, every pin with a unique non-empty NUMBER, on the 1.27 mm grid,
// pointing along an axis.
std::string symbol_fault(const std::string& text, SymbolFacts& facts) {
  // Lengths count the kind name at index 0. For RECT, CIRCLE and ELLIPSE they also bound the
  // coordinates, which run from index 2 to the end of the minimum: 2 to 5 for a RECT, 2 to 4 for a
  // CIRCLE.
  static const std::map<std::string, std::size_t> kMinimum = {{"PART", 2}, {"ATTR", 5}, {"RECT", 6}, {"CIRCLE", 5},
                                                              {"ELLIPSE", 6}, {"POLY", 3}, {"PIN", 8}};
  // The lines are first parsed and measured, then checked by kind, and only then are attributes
  // matched to pins. This order lets an ATTR line stand before the PIN it belongs to.
  std::vector<J> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    // Lets the last line end without a newline. start then moves past the end of the text, which
    // also stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    J v;
    try {
      v = J::parse(line);
    } catch (...) {
      return "line is not JSON: " + line;
    }
    // Tested from left to right: v[0] may be looked at only once v is known to be an array with
    // something in it.
    if (!v.is_array() || v.empty() || !v[0].is_string()) return "line is not a record: " + line;
    auto kind = v[0].get<std::string>();
    if (!kMinimum.count(kind)) return "unknown record kind: " + line;
    if (v.size() < kMinimum.at(kind)) return "short record: " + line;
    lines.push_back(std::move(v));
  }
  int parts = 0;
  bool designator = false;
  std::map<std::string, std::string> pin_number;  // pin id -> number
  std::set<std::string> pin_ids;
  for (const auto& v : lines) {
    const std::string kind = v[0];
    if (kind == "PART") {
      ++parts;
      if (!v[1].is_string() || v[1].get<std::string>().empty()) return "PART without a name";
      facts.name = v[1];
    } else if (kind == "ATTR") {
      if (!v[2].is_string() || !v[3].is_string() || !v[4].is_string()) return "ATTR items must be texts: " + v.dump();
      // An empty owner marks an attribute of the part itself, any other owner is a pin id. If
      // Designator is given more than once, the last line decides.
      if (v[2] == "" && v[3] == "Designator") designator = !v[4].get<std::string>().empty();
    } else if (kind == "RECT" || kind == "CIRCLE" || kind == "ELLIPSE") {
      for (std::size_t i = 2; i < kMinimum.at(kind); ++i)
        if (!finite_number(v[i])) return "coordinate is no number: " + v.dump();
    } else if (kind == "POLY") {
      const J& points = v[2];
      // The coordinates lie in one flat list, x and y in turn. Four numbers make the two points a
      // line needs, and an odd count would leave a point half given.
      if (!points.is_array() || points.size() < 4 || points.size() % 2) return "POLY needs point pairs: " + v.dump();
      for (const auto& c : points)
        if (!finite_number(c)) return "POLY point is no number: " + v.dump();
    } else if (kind == "PIN") {
      // insert both records the id and tells whether it was new, so the set is ready for the
      // attribute pass below.
      if (!v[1].is_string() || !pin_ids.insert(v[1].get<std::string>()).second) return "pin id not unique: " + v.dump();
      for (std::size_t i = 4; i < 8; ++i)
        if (!finite_number(v[i])) return "pin item is no number: " + v.dump();
      const double x = v[4], y = v[5], length = v[6], rotation = v[7];
      // The grid step is 5 in the record's own units: x = -15 leaves no remainder and passes, 7.5
      // leaves 2.5 and is refused.
      if (std::fmod(std::abs(x), 5.0) != 0 || std::fmod(std::abs(y), 5.0) != 0) return "pin off the grid: " + v.dump();
      if (length <= 0) return "pin without length: " + v.dump();
      // Only these four spellings of a direction count, so 360 and -90 are refused although they
      // point along an axis.
      if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) return "pin rotation: " + v.dump();
    }
  }
  if (parts != 1) return "expected one PART line, got " + std::to_string(parts);
  if (!designator) return "no Designator";
  for (const auto& v : lines) {
    // The kind has to be tested before v[2] is read, since a PART line may have only two items.
    // Attributes with an empty owner belong to the part and were dealt with above.
    if (v[0] != "ATTR" || v[2] == "") continue;
    const std::string owner = v[2];
    if (!pin_ids.count(owner)) return "ATTR for an unknown pin: " + v.dump();
    if (v[3] == "NUMBER") pin_number[owner] = v[4];
  }
  for (const auto& id : pin_ids) {
    // A pin without a NUMBER line and one whose number is empty give the same fault. Uniqueness is
    // tested on numbers here and was tested on ids earlier; two pins with different ids can still
    // share a number.
    auto it = pin_number.find(id);
    if (it == pin_number.end() || it->second.empty()) return "pin " + id + " has no number";
    if (!facts.pin_numbers.insert(it->second).second) return "pin number repeated: " + it->second;
  }
  if (pin_ids.empty()) return "no pins";
  return "";
}

// ------------------------------------------------------------ STEP checks

// "" when the text is a complete exchange file of one AP214 model with at
// least one solid, every entity defined once and every reference defined.
std::string step_fault(const std::string& text) {
  // The line ends are part of the comparison, so a file with carriage returns fails here.
  if (!text.starts_with("ISO-10303-21;\nHEADER;\n")) return "no ISO-10303-21 header";
  if (!text.ends_with("ENDSEC;\nEND-ISO-10303-21;\n")) return "no end";
  // Only the start of the schema name is compared, with no closing quote, so whatever follows it
  // inside the string is accepted.
  if (text.find("FILE_SCHEMA(('AUTOMOTIVE_DESIGN") == std::string::npos) return "not AP214";
  for (const char* needed : {"FILE_DESCRIPTION(", "FILE_NAME(", "\nDATA;\n", "MANIFOLD_SOLID_BREP(", "CLOSED_SHELL(",
                             "ADVANCED_BREP_SHAPE_REPRESENTATION(", "SHAPE_DEFINITION_REPRESENTATION(", "PRODUCT(",
                             "SI_UNIT(.MILLI.,.METRE.)"})
    if (text.find(needed) == std::string::npos) return std::string("missing ") + needed;
  // 7 is the length of "\nDATA;\n". The search cannot fail, because the loop above has just found
  // that text.
  const auto data = text.substr(text.find("\nDATA;\n") + 7);
  // Defined and used ids are gathered over the whole section and compared at the end, since an
  // entity may refer to one that comes later.
  std::set<long> defined;
  std::set<long> used;
  static const std::regex ref(R"(#(\d+))");
  std::size_t start = 0;
  while (start < data.size()) {
    // A newline is always found: the text was checked to end with one, so the last line has it
    // too.
    auto end = data.find('\n', start);
    std::string line = data.substr(start, end - start);
    start = end + 1;
    if (line == "ENDSEC;" || line == "END-ISO-10303-21;") continue;
    // Expects each entity on one line of its own, from "#" to ";". An entity spread over several
    // lines is reported as malformed.
    if (line.empty() || line[0] != '#' || line.back() != ';') return "malformed entity line: " + line;
    // stol stops at the first character that is no digit, so "#12=..." gives 12.
    const long id = std::stol(line.substr(1));
    if (!defined.insert(id).second) return "entity defined twice: " + line;
    // Cutting at the first "=" keeps the entity's own id out of the used set. Otherwise the line
    // would count as a reference to itself.
    const std::string body = line.substr(line.find('=') + 1);
    for (std::sregex_iterator it(body.begin(), body.end(), ref), last; it != last; ++it) used.insert(std::stol((*it)[1]));
    int depth = 0;
    bool quoted = false;
    for (char c : body) {
      // A doubled apostrophe inside a string flips the flag twice and leaves it as it was.
      // Parentheses within a string are skipped, so a name holding "(" does not upset the count.
      if (c == '\'') quoted = !quoted;
      if (quoted) continue;
      depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      // Catches a closing parenthesis that comes too early, such as ")(", whose final count would
      // be zero.
      if (depth < 0) return "unbalanced parentheses: " + line;
    }
    if (depth != 0 || quoted) return "unbalanced entity: " + line;
  }
  // The set is sorted, so the lowest undefined id is the one reported.
  for (long id : used)
    if (!defined.count(id)) return "undefined reference #" + std::to_string(id);
  return "";
}

// ------------------------------------------------------------ the records

// The pad numbers of a footprint (non-plated holes have none).
std::set<std::string> pad_numbers(const std::string& qmfp) {
  // A set, so several pads with the same number count once. That is what allows a comparison with
  // the symbol, where each pin number occurs only once.
  std::set<std::string> out;
  const J doc = J::parse(qmfp);
  for (const auto& pad : doc["pads"])
    if (!pad["number"].get<std::string>().empty()) out.insert(pad["number"].get<std::string>());
  return out;
}

// Checks one part's every record; failures name the part.
void check_part(const PartRow& part, const std::string& label) {
  // The ASSERT checks below return from check_part alone, so a caller's loop goes on with the next
  // part. The trace adds the label to each failure.
  SCOPED_TRACE(label);
  for (auto flavor : {sim::DetailFlavor::lcsc, sim::DetailFlavor::mouser, sim::DetailFlavor::digikey}) {
    const std::string body = sim::part_detail_body(part, flavor);
    auto detail = decode_part_detail(body);
    ASSERT_TRUE(detail.ok()) << detail.error() << "\n" << body;
    EXPECT_FALSE(detail->price.empty());
    EXPECT_EQ(detail->has_model, part.has_model);
    EXPECT_TRUE(detail->designator.has_value());
    // These two must be ASSERTs, as the code below dereferences both texts when the part has CAD
    // data.
    ASSERT_EQ(detail->symbol_ndjson.has_value(), part.has_cad);
    ASSERT_EQ(detail->footprint_qmfp.has_value(), part.has_cad);
    if (!part.has_cad) continue;
    // Created anew for each flavor, since symbol_fault would take numbers left over from the last
    // one for repeats.
    SymbolFacts symbol;
    EXPECT_EQ(symbol_fault(*detail->symbol_ndjson, symbol), "") << *detail->symbol_ndjson;
    EXPECT_EQ(qmfp_fault(*detail->footprint_qmfp), "") << *detail->footprint_qmfp;
    // Every pad is some pin of the symbol and every pin lands on a pad.
    EXPECT_EQ(symbol.pin_numbers, pad_numbers(*detail->footprint_qmfp)) << *detail->symbol_ndjson;
  }
  // Runs whatever has_cad and has_model say: the generator has to give a sound model even for a
  // part whose record announces none.
  const std::string step = sim::part_step_model(part);
  EXPECT_EQ(step_fault(step), "") << step.substr(0, 2000);
  // Sends the model through the packing and decoding that a served file goes through, and expects
  // the same text back to the last byte.
  auto back = decode_step_body(sim::gzip_bytes(step));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, step);
}

// Builds a row from what differs between the cases and fills in the rest. has_cad keeps the
// default of PartRow, and check_part compares against whatever that is.
PartRow row(std::int64_t lcsc, const char* mfr, const char* package, std::int64_t joints, const char* category,
            const char* subcategory) {
  PartRow r;
  r.lcsc = lcsc;
  r.mfr = mfr;
  r.package = package;
  r.joints = joints;
  r.category = category;
  r.subcategory = subcategory;
  r.manufacturer = "Texas Instruments";
  r.description = std::string(mfr) + " " + subcategory;
  r.stock = 1000 + lcsc;
  // The remainder plus one lies between 1 and 17, so the price is never zero and runs from 0.0123
  // to 0.2091. For 25744 the remainder is 6, which gives 7 * 0.0123 = 0.0861.
  r.unit_price = 0.0123 * static_cast<double>(lcsc % 17 + 1);
  r.has_model = true;
  r.specs = {{"Tolerance", "\u00b11%"}, {"Operating Temperature", "-40\u2103~+85\u2103"}};
  return r;
}

TEST(SimPartData, EveryPackageFamilyGivesValidRecords) {
  // The joint count may exceed the number in the package name: QFN-32-EP(5x5) has 33 and
  // DFN-8(2x2) has 9. The last rows have an empty, "-" or unknown package, no joints or no name,
  // and must still give valid records. A symbol without pins is refused, so even a part with 0
  // joints needs a pin if it carries CAD texts.
  const PartRow rows[] = {
      row(25744, "0402WGF1002TCE", "0402", 2, "Resistors", "Chip Resistor - Surface Mount"),
      row(14663, "CL10B104KB8NNNC", "0603", 2, "Capacitors", "Multilayer Ceramic Capacitors MLCC - SMD/SMT"),
      row(1017, "GZ2012D601TF", "0805", 2, "Inductors & Chokes & Transformers", "Ferrite Beads"),
      row(1035, "SWPA4030S4R7MT", "1206", 2, "Inductors & Chokes & Transformers", "Power Inductors"),
      row(2286, "KT-0603R", "0603", 2, "Optoelectronics", "LED Indication - Discrete"),
      row(17168, "CS2512-0R01F", "2512", 2, "Resistors", "Current Sense Resistors"),
      row(8062, "B5819W", "SOD-123", 2, "Diodes", "Schottky Diodes"),
      row(8678, "SS34", "SMA(DO-214AC)", 2, "Diodes", "Schottky Diodes"),
      row(134079, "VE-181M16TR", "SMD,D6.3xL5.4mm", 2, "Capacitors", "Aluminum Electrolytic Capacitors - SMD"),
      row(20917, "2N7002", "SOT-23-3", 3, "Transistors", "MOSFETs"),
      row(20526, "MMBT3904", "SOT-23-3", 3, "Transistors", "Bipolar Transistors - BJT"),
      row(2128, "BAV99", "SOT-23-3", 3, "Diodes", "Switching Diodes"),
      row(5446, "XC6206P332MR", "SOT-23-3", 3, "Power Management ICs", "Linear Voltage Regulators (LDO)"),
      row(6186, "AMS1117-3.3", "SOT-223", 4, "Power Management ICs", "Linear Voltage Regulators (LDO)"),
      row(8545, "HT7333-A", "SOT-89", 3, "Power Management ICs", "Linear Voltage Regulators (LDO)"),
      row(6187, "ME6211C33M5G-N", "SOT-23-5", 5, "Power Management ICs", "Linear Voltage Regulators (LDO)"),
      row(7529, "LMV321IDBVR", "SOT-23-5", 5, "Amplifiers", "Operational Amplifiers"),
      row(14289, "MP2307DN", "SOT-23-6", 6, "Power Management ICs", "DC-DC Converters"),
      row(7440, "74LVC1G32GW", "SOT-23-5", 5, "Logic", "Gates"),
      row(7950, "LM358DR", "SOIC-8", 8, "Amplifiers", "Operational Amplifiers"),
      row(6482, "AT24C02", "SOIC-8", 8, "Memory", "EEPROM"),
      row(179171, "W25Q32JVSSIQ", "SOIC-8", 8, "Memory", "NOR FLASH"),
      row(8963, "SP3485EN", "SOIC-8", 8, "Interface ICs", "RS-485/RS-422 ICs"),
      row(84681, "CH340C", "SOIC-16", 16, "Interface ICs", "USB ICs"),
      row(432211, "STM32G031K8U6", "QFN-32-EP(5x5)", 33, "Embedded Processors & Controllers",
          "Microcontrollers (MCU/MPU/SOC)"),
      row(14877, "ATMEGA328P-AU", "TQFP-32(7x7)", 32, "Embedded Processors & Controllers",
          "Microcontrollers (MCU/MPU/SOC)"),
      row(8734, "STM32F103C8T6", "LQFP-48(7x7)", 48, "Embedded Processors & Controllers",
          "Microcontrollers (MCU/MPU/SOC)"),
      row(77614, "STM32F407ZGT6", "LQFP-144(20x20)", 144, "Embedded Processors & Controllers",
          "Microcontrollers (MCU/MPU/SOC)"),
      row(9864, "TPS563200DDCR", "DFN-8(2x2)", 9, "Power Management ICs", "DC-DC Converters"),
      row(18860, "TXS0108EPWR", "TSSOP-20", 20, "Interface ICs", "Level Translators"),
      row(42415, "NE555P", "DIP-8", 8, "Clock and Timing", "555 Timers"),
      row(2337, "PZ254V-11-08P", "HDR-1x8-2.54mm", 8, "Connectors", "Pin Headers"),
      row(65114, "PZ254V-12-20P", "HDR-2x20-2.54mm", 40, "Connectors", "Pin Headers"),
      row(165948, "TYPE-C-31-M-12", "USB-C-SMD-16P", 16, "Connectors", "USB Connectors"),
      row(13738, "X322516MLB4SI", "SMD3225-4P", 4, "Crystals, Oscillators, Resonators", "Crystals"),
      row(318884, "TS-1187A-B-A-B", "SW-SMD-6x6mm", 4, "Switches", "Tactile Switches"),
      row(58673, "MFR-25FBF52-1K", "", 2, "Resistors", "Through Hole Resistors"),
      row(2040, "RASPBERRY PI PICO", "-", 2, "Development Boards & Tools", ""),
      row(90001, "X1", "", 0, "Other", ""),
      row(90002, "X3", "weird", 3, "Other", ""),
      row(90003, "X12", "weird", 12, "Other", ""),
      row(90004, "X40", "-", 40, "Other", ""),
      row(90005, "", "1210", 2, "Fuses", "PTC Resettable Fuses"),
  };
  for (const auto& r : rows) check_part(r, r.mfr + " " + r.package);
}

TEST(SimPartData, PartsWithoutCadOrModel) {
  PartRow r = row(1, "RC0603FR-0710KL", "0603", 2, "Resistors", "Chip Resistor - Surface Mount");
  r.has_cad = false;
  r.has_model = false;
  // check_part expects at least one price tier for any part, so this also shows that a part
  // without a unit price still gets a price list.
  r.unit_price.reset();
  check_part(r, "no cad");
  auto detail = decode_part_detail(sim::part_detail_body(r, sim::DetailFlavor::lcsc));
  ASSERT_TRUE(detail.ok());
  // The title belongs to the model and has to be absent along with it.
  EXPECT_FALSE(detail->model_title.has_value());
}

TEST(SimPartData, MultiUnitNameAndTierNames) {
  PartRow r = row(7950, "LM358DR", "SOIC-8", 8, "Amplifiers", "Operational Amplifiers");
  SymbolFacts facts;
  EXPECT_EQ(symbol_fault(sim::part_symbol_ndjson(r), facts), "");
  // The PART line carries the part's name with a unit suffix, so "LM358DR" is expected as
  // "LM358DR.1" and not as the bare name.
  EXPECT_EQ(facts.name, "LM358DR.1");
  // The distributor endpoints name their tiers qFrom, the LCSC one qty.
  EXPECT_NE(sim::part_detail_body(r, sim::DetailFlavor::mouser).find("\"qFrom\""), std::string::npos);
  EXPECT_NE(sim::part_detail_body(r, sim::DetailFlavor::lcsc).find("\"qty\""), std::string::npos);
}

// ------------------------------------------------------------ the simulator

// The simulator and library generator from this build folder, started on a
// generated library. Skipped when this build has not made them.
class SimRoutes : public ::testing::Test {
 protected:
  // Runs once for the suite, so its tests share one generated library. If generation fails,
  // manifest_ stays null, and start() takes that as the sign to skip.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    if (!generate_library(*dir_ / "qm-test.sqlite3", 400, 11, {"--manifest", (*dir_ / "manifest.json").string()}))
      return;
    std::ifstream in(*dir_ / "manifest.json");
    manifest_ = J::parse(in);
  }
  // Each test's simulator is a member of that test's own fixture object and is gone by now, so
  // none still uses the folder.
  static void TearDownTestSuite() { dir_.reset(); }

  // GTEST_SKIP returns from this function only, not from the test that called it. A test therefore
  // has to ask IsSkipped() afterwards and return by itself.
  void start(const std::vector<std::string>& switches = {}) {
    if (manifest_.is_null()) GTEST_SKIP() << "gen-library is not built here";
    // On a second call the new simulator is constructed before the assignment destroys the old
    // one, so both exist for a moment. base_ is read again below because it belongs to the
    // instance just started.
    sim_ = std::make_unique<SimServer>(dir_->path(), switches);
    if (!sim_->running()) GTEST_SKIP() << "parts-api-sim is not built here";
    base_ = sim_->base_url();
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline J manifest_;
  std::unique_ptr<SimServer> sim_;
  std::string base_;  // the running simulator's address
};

TEST_F(SimRoutes, ServesValidRecordsForEveryPart) {
  start();
  if (IsSkipped()) return;
  // Counts what was really compared. Without the checks on these at the end, an empty manifest or
  // one without models would pass unnoticed.
  int details = 0, models = 0, distributor = 0;
  for (const auto& p : manifest_["parts"]) {
    const std::int64_t lcsc = p["lcsc"];
    SCOPED_TRACE(p.dump());
    auto detail = fetch_detail(base_, lcsc);
    ASSERT_TRUE(detail.ok()) << detail.error();
    // There are two layers: the result says whether the request worked, the optional inside it
    // whether the server knows the part. This is why the record is reached with two dereferences.
    ASSERT_TRUE(detail->has_value());
    ++details;
    const PartDetail& d = **detail;
    // The footprint is read without a test of its own, relying on the simulator sending both CAD
    // texts or neither.
    if (d.symbol_ndjson) {
      SymbolFacts facts;
      EXPECT_EQ(symbol_fault(*d.symbol_ndjson, facts), "") << *d.symbol_ndjson;
      EXPECT_EQ(qmfp_fault(*d.footprint_qmfp), "") << *d.footprint_qmfp;
      EXPECT_EQ(facts.pin_numbers, pad_numbers(*d.footprint_qmfp));
    }
    // Model files are fetched until 40 have been seen, which limits the work. Parts without a
    // model are still asked for every time, because their answer must be empty and not an error.
    if (models < 40 || !d.has_model) {
      auto step = fetch_step(base_, lcsc);
      ASSERT_TRUE(step.ok()) << step.error();
      EXPECT_EQ(step->has_value(), d.has_model);
      if (*step) {
        EXPECT_EQ(step_fault(**step), "");
      }
      models += d.has_model;
    }
    const std::string source = p["source"];
    if (source == "mouser" || source == "digikey") {
      // The same part is fetched again by its distributor number, and both routes must give the
      // same symbol text.
      auto by_pn = source == "mouser" ? fetch_mouser_detail(base_, p["source_pn"])
                                      : fetch_digikey_detail(base_, p["source_pn"]);
      ASSERT_TRUE(by_pn.ok()) << by_pn.error();
      ASSERT_TRUE(by_pn->has_value());
      EXPECT_EQ((*by_pn)->symbol_ndjson, d.symbol_ndjson);
      ++distributor;
    }
  }
  EXPECT_GT(details, 0);
  EXPECT_GT(models, 0);
  EXPECT_GT(distributor, 0);
  // Unknown parts.
  EXPECT_FALSE(fetch_detail(base_, 999999999)->has_value());
  // An unknown part is a successful answer without a value. The names below contain a space and
  // "..", which have a meaning of their own in a URL path, and must still end as an unknown part.
  EXPECT_FALSE(fetch_step(base_, -5)->has_value());
  EXPECT_FALSE(fetch_mouser_detail(base_, "no such part")->has_value());
  EXPECT_FALSE(fetch_digikey_detail(base_, "..")->has_value());
}

// Returns the first part in manifest order whose record announces a model, or 0 when there is
// none. Failed requests are passed over, so a server that is down also ends in 0, and the caller
// checks for that.
std::int64_t first_with_model(const std::string& base, const J& manifest) {
  for (const auto& p : manifest["parts"]) {
    auto d = fetch_detail(base, p["lcsc"]);
    if (d.ok() && d->has_value() && (*d)->has_model) return p["lcsc"];
  }
  return 0;
}

TEST_F(SimRoutes, FaultSwitches) {
  struct Case {
    std::vector<std::string> switches;
    bool step;  // else a detail
    // Usually the whole message. "none" stands for a successful answer without a value, and a text
    // that starts with byte EF is searched for inside the model instead of compared with all of
    // it. Status 204 counts as success in HTTP, so that case fails in decoding the body and not on
    // the status.
    std::string expected;
  } cases[] = {
      {{"--detail-status", "204"}, false, "error decoding response body"},
      {{"--detail-status", "503"}, false, "detail fetch failed: HTTP 503 Service Unavailable"},
      {{"--step-status", "500"}, true, "step fetch failed: HTTP 500 Internal Server Error"},
      {{"--step-plain"}, true, "failed to decompress STEP: invalid gzip header"},
      {{"--step-bad-crc"}, true, "failed to decompress STEP: corrupt gzip stream does not have a matching checksum"},
      {{"--step-truncated"}, true, "failed to decompress STEP: unexpected end of gzip stream"},
      {{"--step-bad-utf8"}, true, "\xEF\xBF\xBD \xEF\xBF\xBD("},
      {{"--no-models"}, true, "none"},
  };
  // The part is looked up on a simulator without faults, because switches such as --no-models
  // would hide it. The block keeps that step apart from the cases, each of which starts its own
  // simulator.
  std::int64_t lcsc = 0;
  {
    start();
    if (IsSkipped()) return;
    lcsc = first_with_model(base_, manifest_);
    ASSERT_NE(lcsc, 0);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches.front());
    start(c.switches);
    std::string got;
    if (c.step) {
      auto r = fetch_step(base_, lcsc);
      // Reduces the three outcomes to one text: the error message, "none" for an empty answer, or
      // the model itself.
      got = !r ? r.error().message : !*r ? "none" : **r;
      // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. The case shows that
      // ill-formed bytes in a model are replaced and the model is still delivered.
      if (c.expected.starts_with("\xEF")) {
        EXPECT_NE(got.find(c.expected), std::string::npos) << got.substr(0, 400);
        continue;
      }
    } else {
      auto r = fetch_detail(base_, lcsc);
      // "a detail" matches no expected text, so a request that wrongly succeeds fails the
      // comparison with a readable value.
      got = !r ? r.error().message : !*r ? "none" : "a detail";
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace qm
