// Package families and sizes: which family a package text names (two-pin
// chips, SOD, SOT-23, SOT-89/223, SOIC/TSSOP/MSOP/SSOP, DFN, QFN with
// exposed pad, QFP, DIP, pin headers, USB-C, crystal cans, tactile switches,
// electrolytic cans), with the usual land-pattern sizes (IPC-7351 nominal,
// KiCad's footprint names). An unknown package is judged by the part's
// joint count.
#include "tools/parts-api-sim/part_package.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>

namespace qm::sim::part {
namespace {

// The first integer after `token` (separators "-", "_", " " skipped), or 0.
int number_after(const std::string& text, const std::string& token) {
  // Only the first occurrence of the token counts. With the token "SOT-23", "SOT-23-5" gives 5,
  // while plain "SOT-23" gives 0, which the callers take as "no number stated" and replace with a
  // default of their own.
  auto at = text.find(token);
  if (at == std::string::npos) return 0;
  std::size_t i = at + token.size();
  while (i < text.size() && (text[i] == '-' || text[i] == '_' || text[i] == ' ')) ++i;
  int n = 0;
  bool any = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    n = n * 10 + (text[i] - '0');
    any = true;
    ++i;
    // Ends a long run of digits before n can overflow: n was at most 1000 before this digit, so no
    // result exceeds 10009.
    if (n > 1000) break;
  }
  return any ? n : 0;
}

// "5x5", "(7x7)", "3.9x4.9": the two numbers, if any.
bool body_size(const std::string& text, double& a, double& b) {
  // Only a capital X or * separates the numbers, so the text has to be in upper case already, as
  // PackageText::pkg is. A can's "D6.3XL5.4MM" does not match, because an L follows the X.
  static const std::regex re(R"((\d+(?:\.\d+)?)\s*[X*]\s*(\d+(?:\.\d+)?))");
  std::smatch m;
  if (!std::regex_search(text, m, re)) return false;
  a = std::stod(m[1]);
  b = std::stod(m[2]);
  // By now a and b are written even if the range check fails, so they mean something only after a
  // true result.
  return a > 0.3 && b > 0.3 && a < 60 && b < 60;
}


// Pads a single digit with a zero, so five rows read "05" in a pin header's name; longer numbers
// stay as they are.
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// One chip size, in millimetres. `code` is what a package text is searched for, `metric` only goes
// into the footprint name. `pad_x` becomes the package's row_x, the distance from the part's
// centre to the middle of a pad.
struct ChipSize {
  const char* code;
  const char* metric;
  double length, width, height, pad_w, pad_h, pad_x;
};

// The order matters twice: chip_size_package takes the first code it finds in the text, and
// classify uses index 4, the 1206, for an unknown part with two joints or fewer. A row inserted
// before it would change that fallback.
constexpr ChipSize kChips[] = {
    {"0201", "0603", 0.6, 0.3, 0.23, 0.46, 0.40, 0.345},  {"0402", "1005", 1.0, 0.5, 0.35, 0.54, 0.64, 0.51},
    {"0603", "1608", 1.6, 0.8, 0.45, 0.80, 0.95, 0.825},  {"0805", "2012", 2.0, 1.25, 0.5, 1.025, 1.40, 0.9125},
    {"1206", "3216", 3.2, 1.6, 0.55, 1.125, 1.75, 1.4},   {"1210", "3225", 3.2, 2.5, 0.55, 1.125, 2.65, 1.4},
    {"1812", "4532", 4.5, 3.2, 0.6, 1.3, 3.4, 2.1},       {"2010", "5025", 5.0, 2.5, 0.6, 1.4, 2.65, 2.3},
    {"2512", "6332", 6.3, 3.2, 0.6, 1.525, 3.35, 2.9},
};

// The family letter of a two-pin chip's footprint name.
std::string chip_prefix(const PartRow& part) {
  // The first match wins, so a row in a diode category whose subcategory mentions LED gets "LED",
  // not "D". Whatever matches nothing is named as a resistor.
  std::string c = upper(part.category), s = upper(part.subcategory);
  if (has(c, "CAPACITOR")) return "C";
  if (has(s, "FERRITE")) return "L";
  if (has(c, "INDUCTOR")) return "L";
  if (has(c, "OPTO") || has(s, "LED")) return "LED";
  if (has(c, "DIODE")) return "D";
  if (has(c, "FUSE")) return "Fuse";
  return "R";
}

// Sizes come from the table row; the part's category decides only the name's letter and whether
// the body gets a capacitor's height.
Package chip_package(const PartRow& part, const ChipSize& size) {
  Package p;
  p.family = Family::chip;
  p.pins = 2;
  p.code = size.code;
  p.body_x = size.length;
  p.body_y = size.width;
  bool capacitor = chip_prefix(part) == "C";
  // Capacitors are drawn at least 0.8 times as high as they are wide: an 0805 is 1.25 mm wide, so
  // it gets 1.0 mm instead of the table's 0.5 mm.
  p.body_z = capacitor ? std::max(size.height, size.width * 0.8) : size.height;
  p.pad_w = size.pad_w;
  p.pad_h = size.pad_h;
  p.row_x = size.pad_x;
  p.name = chip_prefix(part) + "_" + size.code + "_" + size.metric + "Metric";
  return p;
}

// Builds a package with pins along two sides. A kind without a branch of its own gets the SOIC
// dimensions but keeps its name in p.name. The tactile switch and crystal recognisers start from
// this too and overwrite the sizes and the name.
Package dual_row(int pins, const std::string& kind, bool exposed) {
  Package p;
  p.family = Family::dual_row;
  // An odd count is rounded up, so that both sides hold the same number of pins: 5 becomes 6. The
  // exposed pad is not part of this count.
  p.pins = std::max(2, pins + pins % 2);
  p.exposed_pad = exposed;
  const int side = p.pins / 2;
  if (kind == "TSSOP" || kind == "SSOP-0.65") {
    p.pitch = 0.65, p.body_x = 4.4, p.body_z = 1.0, p.pad_w = 1.5, p.pad_h = 0.4, p.row_x = 2.95;
  } else if (kind == "MSOP") {
    p.pitch = 0.65, p.body_x = 3.0, p.body_z = 0.95, p.pad_w = 1.45, p.pad_h = 0.4, p.row_x = 2.2;
  } else if (kind == "SSOP") {
    p.pitch = 0.65, p.body_x = 5.3, p.body_z = 1.75, p.pad_w = 1.75, p.pad_h = 0.45, p.row_x = 3.6;
  } else {
    p.pitch = 1.27, p.body_x = 3.9, p.body_z = 1.5, p.pad_w = 1.95, p.pad_h = 0.6, p.row_x = 2.475;
  }
  // The body length follows from the pins on one side: a SOIC with 8 pins has 4 per side, and 4 *
  // 1.27 - 0.18 = 4.9 mm.
  p.body_y = side * p.pitch + (p.pitch < 1 ? 0.2 : -0.18);
  std::string base = kind == "SSOP-0.65" ? "SSOP" : kind;
  p.name = base + "-" + std::to_string(p.pins) + (exposed ? "-1EP" : "") + "_" + fmt(p.body_x) + "x" +
           fmt(p.body_y) + "mm_P" + fmt(p.pitch) + "mm";
  return p;
}

// Builds a square package with pins on four sides. A body or pitch of 0 means "not known" and is
// worked out here, the body first because the pitch is chosen to fit it.
Package quad(Family family, int pins, double body, double pitch, const std::string& kind) {
  Package p;
  p.family = family;
  // Rounded up to a multiple of four, at least 8, so all sides are equal: 30 pins become 32. The
  // table lookups below rely on this rounded count.
  p.pins = std::max(8, (pins + 3) / 4 * 4);
  const int side = p.pins / 4;
  if (body <= 0) {
    static const std::map<int, std::pair<double, double>> qfp = {
        {32, {7, 0.8}}, {44, {10, 0.8}}, {48, {7, 0.5}}, {64, {10, 0.5}}, {80, {12, 0.5}}, {100, {14, 0.5}},
        {144, {20, 0.5}}};
    static const std::map<int, double> qfn = {{16, 3}, {20, 4}, {24, 4}, {28, 5}, {32, 5}, {40, 6}, {48, 7},
                                              {56, 8}, {64, 9}};
    // The QFP table sets body and pitch together. The QFN table has the body only, so its pitch is
    // still 0 here and is chosen below.
    if (family == Family::quad_lead && qfp.count(p.pins)) {
      body = qfp.at(p.pins).first;
      pitch = qfp.at(p.pins).second;
    } else if (family == Family::quad_no_lead && qfn.count(p.pins)) {
      body = qfn.at(p.pins);
    } else {
      // A count missing from the tables gets half a millimetre per pin on a side plus 1 mm,
      // rounded up: 120 pins are 30 per side and give a 16 mm body.
      body = std::ceil(side * 0.5 + 1.0);
    }
  }
  if (pitch <= 0) {
    // Takes the coarsest of 0.8, 0.65 and 0.5 mm at which one side's pins fit in the span, else
    // 0.4. For 48 leads on a 7 mm body the span is 5.8 mm; 11 gaps need 8.8, 7.15 or 5.5 mm, so
    // the pitch is 0.5.
    const double span = body - (family == Family::quad_lead ? 1.2 : 0.7);
    pitch = (side - 1) * 0.8 <= span ? 0.8 : (side - 1) * 0.65 <= span ? 0.65 : (side - 1) * 0.5 <= span ? 0.5 : 0.4;
    // A QFN with few pins on a large body would otherwise come out at 0.8 or 0.65 mm.
    if (family == Family::quad_no_lead) pitch = std::min(pitch, 0.5);
  }
  p.pitch = pitch;
  p.body_x = p.body_y = body;
  if (family == Family::quad_lead) {
    p.body_z = kind == "TQFP" ? 1.0 : 1.4;
    p.pad_w = 1.5;
    p.pad_h = std::round(pitch * 0.55 * 100) / 100;
    // Leads reach outside the body, so their pads are centred 0.7 mm beyond its edge; the no-lead
    // pads below are centred 0.1 mm inside it.
    p.row_x = body / 2 + 0.7;
    p.name = kind + "-" + std::to_string(p.pins) + "_" + fmt(body) + "x" + fmt(body) + "mm_P" + fmt(pitch) + "mm";
  } else {
    p.exposed_pad = true;
    p.body_z = 0.9;
    p.pad_w = 0.8;
    p.pad_h = 0.25;
    p.row_x = body / 2 - 0.1;
    p.name = kind + "-" + std::to_string(p.pins) + "-1EP_" + fmt(body) + "x" + fmt(body) + "mm_P" + fmt(pitch) + "mm";
  }
  return p;
}

// The package text and the facts about the part that the recognisers below
// read, each read once.
struct PackageText {
  // Held by reference: a PackageText must not outlive the row it was made from.
  const PartRow& part;
  std::string pkg;  // the package text in upper case
  std::string sub;  // the subcategory in upper case
  int joints = 0;   // the solder joints, kept within 0..400
  bool sized = false;
  double a = 0, b = 0;  // the body size the text gives, when `sized`
};

using Recognised = std::optional<Package>;

// One fixed 16-pin receptacle, whatever pin count the text or the joints give.
Recognised usb_c_package(const PackageText& t) {
  if (!has(t.pkg, "USB-C") && !has(t.pkg, "TYPE-C")) return std::nullopt;
  Package p;
  p.family = Family::usb_c;
  p.pins = 16;
  p.pitch = 0.5;
  p.body_x = 8.94, p.body_y = 7.3, p.body_z = 3.26;
  p.pad_w = 0.3, p.pad_h = 1.15;
  p.name = "USB_C_Receptacle_16P_Horizontal";
  return p;
}

// Aluminium electrolytic can: "SMD,D6.3xL5.4mm".
Recognised can_package(const PackageText& t) {
  static const std::regex can(R"(D(\d+(?:\.\d+)?)\s*X\s*L(\d+(?:\.\d+)?))");
  std::smatch m;
  if (!std::regex_search(t.pkg, m, can)) return std::nullopt;
  // "D6.3XL5.4MM" gives a diameter of 6.3 and a height of 5.4. body_size cannot read this form, so
  // the can has its own pattern.
  const double d = std::stod(m[1]), l = std::stod(m[2]);
  Package p;
  p.family = Family::sod;
  p.pins = 2;
  p.body_x = p.body_y = d;
  p.body_z = l;
  // Pads scale with the diameter: at 6.3 mm, row_x below is 6.3 * 0.43 = 2.71 mm after rounding.
  // Only the pad height goes in two steps, changing at 8 mm.
  p.pad_w = std::round(d * 0.55 * 100) / 100;
  p.pad_h = d >= 8 ? 2.5 : 1.6;
  p.row_x = std::round(d * 0.43 * 100) / 100;
  p.name = "CP_Elec_" + fmt(d) + "x" + fmt(l);
  return p;
}

Recognised tactile_switch_package(const PackageText& t) {
  if (!has(t.pkg, "SW-SMD") && !has(t.sub, "TACTILE")) return std::nullopt;
  // dual_row supplies the family and the four pins, two per side. Its SOIC sizes and name must all
  // be replaced below, or the switch would be labelled as a SOIC.
  Package p = dual_row(4, "SOIC", false);
  p.body_x = 6, p.body_y = 6, p.body_z = 3.5;
  p.pitch = 4.5, p.pad_w = 2.0, p.pad_h = 1.3, p.row_x = 3.975;
  p.name = "SW_SPST_TL3342_6x6mm";
  return p;
}

// Four-pad crystal can: "SMD3225-4P" is 3.2 x 2.5 mm.
Recognised crystal_package(const PackageText& t) {
  static const std::regex xtal(R"(SMD(\d)(\d)(\d)(\d)-4P)");
  std::smatch m;
  if (!std::regex_search(t.pkg, m, xtal)) return std::nullopt;
  // Each pair of digits is whole millimetres and tenths: 3 and 2 make 3.2, 2 and 5 make 2.5.
  const double l = std::stoi(m[1]) + std::stoi(m[2]) / 10.0, w = std::stoi(m[3]) + std::stoi(m[4]) / 10.0;
  Package p = dual_row(4, "SOIC", false);
  p.body_x = l, p.body_y = w, p.body_z = 0.8;
  // Pad positions are fixed shares of the body: for 3.2 x 2.5 mm the pitch is 2.5 * 0.68 = 1.7 mm
  // and row_x is 3.2 * 0.36 = 1.15 mm after rounding.
  p.pitch = std::round(w * 0.68 * 100) / 100;
  p.pad_w = std::round(l * 0.43 * 100) / 100, p.pad_h = std::round(w * 0.45 * 100) / 100;
  p.row_x = std::round(l * 0.36 * 100) / 100;
  p.name = "Crystal_SMD_" + std::string(m[1]) + std::string(m[2]) + std::string(m[3]) + std::string(m[4]) +
           "-4Pin_" + fmt(l) + "x" + fmt(w) + "mm";
  return p;
}

Recognised header_package(const PackageText& t) {
  const std::string& pkg = t.pkg;
  if (!has(pkg, "HEADER") && !has(pkg, "HDR") && !has(t.sub, "PIN HEADER")) return std::nullopt;
  Package p;
  p.family = Family::header;
  static const std::regex grid(R"((\d+)\s*[X*]\s*(\d+))");
  std::smatch m;
  if (std::regex_search(pkg, m, grid)) {
    int x = std::stoi(m[1]), y = std::stoi(m[2]);
    // The smaller number is taken as the columns, so "2X20" and "20X2" both give 2 columns of 20
    // rows. Both are clamped, and p.pins is computed from the clamped values.
    p.cols = std::clamp(std::min(x, y), 1, 3);
    p.rows = std::clamp(std::max(x, y), 1, 80);
  } else {
    int n = number_after(pkg, "P");
    // Without a stated count the joints decide, in a single column; a part without joints gets 4
    // pins.
    if (n <= 0) n = t.joints > 0 ? t.joints : 4;
    p.cols = 1;
    p.rows = std::clamp(n, 1, 80);
  }
  // 2.54 mm is the default when the text names neither of the other pitches. The pad size below
  // follows from the pitch.
  p.pitch = has(pkg, "1.27") ? 1.27 : (has(pkg, "2.00") || has(pkg, "2.0MM")) ? 2.0 : 2.54;
  p.pins = p.cols * p.rows;
  p.body_z = 2.5;
  p.pad_w = p.pad_h = p.pitch >= 2.5 ? 1.7 : p.pitch >= 2 ? 1.35 : 1.0;
  p.name = "PinHeader_" + std::to_string(p.cols) + "x" + two_digits(p.rows) + "_P" + fmt(p.pitch) + "mm_Vertical";
  return p;
}

Recognised dip_package(const PackageText& t) {
  if (!has(t.pkg, "DIP") || has(t.pkg, "SDIP")) return std::nullopt;
  Package p;
  p.family = Family::dip;
  // Rounded down to an even count, unlike dual_row, and never below 4, which is also what a text
  // without a number gets.
  p.pins = std::max(4, number_after(t.pkg, "DIP") / 2 * 2);
  p.pitch = 2.54;
  // Half of the 7.62 mm between the rows, since row_x is measured from the centre.
  p.row_x = 3.81;
  p.body_x = 6.35;
  p.body_y = p.pins / 2 * 2.54 - 0.3;
  p.body_z = 3.3;
  p.pad_w = 2.4, p.pad_h = 1.6;
  p.name = "DIP-" + std::to_string(p.pins) + "_W7.62mm";
  return p;
}

Recognised axial_package(const PackageText& t) {
  if (!has(t.pkg, "AXIAL") && !has(t.pkg, "PLUGIN") && !has(t.pkg, "PLUG-IN")) return std::nullopt;
  Package p;
  p.family = Family::axial;
  p.pins = 2;
  // For this family the pitch is the distance between the two leads: 0.4 inch is 10.16 mm, and any
  // other text gets 0.3 inch, 7.62 mm. row_x is not set.
  p.pitch = has(t.pkg, "0.4") ? 10.16 : 7.62;
  p.body_x = p.pitch - 2.0;
  p.body_y = 2.5;
  p.body_z = 2.5;
  p.pad_w = p.pad_h = 1.6;
  p.name = "R_Axial_DIN0207_L6.3mm_D2.5mm_P" + fmt(p.pitch) + "mm_Horizontal";
  return p;
}

Recognised quad_flat_package(const PackageText& t) {
  if (!has(t.pkg, "QFP")) return std::nullopt;
  int n = number_after(t.pkg, "QFP");
  // The number in the text goes before the joint count, which is raised to at least 32. The body
  // is square, so only the first stated size is used; the pitch is always left for quad to work
  // out.
  return quad(Family::quad_lead, n > 0 ? n : std::max(t.joints, 32), t.sized ? t.a : 0, 0,
              has(t.pkg, "TQFP") ? "TQFP" : "LQFP");
}

Recognised quad_no_lead_package(const PackageText& t) {
  if (!has(t.pkg, "QFN")) return std::nullopt;
  int n = number_after(t.pkg, "QFN");
  // The exposed pad is taken to be one of the joints, so it is subtracted: 33 joints make a 32-pin
  // package.
  return quad(Family::quad_no_lead, n > 0 ? n : std::max(t.joints - 1, 16), t.sized ? t.a : 0, 0, "QFN");
}

Recognised dual_no_lead_package(const PackageText& t) {
  if (!has(t.pkg, "DFN") && !has(t.pkg, "SON")) return std::nullopt;
  // A token that is not in the text yields 0, so the larger value is the one that was stated.
  int n = std::max(number_after(t.pkg, "DFN"), number_after(t.pkg, "SON"));
  Package p;
  p.family = Family::dual_no_lead;
  p.pins = std::max(2, (n > 0 ? n : std::max(t.joints - 1, 6)) / 2 * 2);
  p.exposed_pad = true;
  p.body_x = t.sized ? t.a : 3.0;
  p.body_y = t.sized ? t.b : 3.0;
  // Uses 0.65 mm if one side's pins fit: on a 3 mm body 8 pins need 3 * 0.65 = 1.95 of 2.4 mm, but
  // 10 pins need 2.6 and so get 0.5.
  p.pitch = (p.pins / 2 - 1) * 0.65 <= p.body_y - 0.6 ? 0.65 : 0.5;
  p.body_z = 0.75;
  p.pad_w = 0.7, p.pad_h = 0.3;
  p.row_x = p.body_x / 2 - 0.15;
  p.name = "DFN-" + std::to_string(p.pins) + "-1EP_" + fmt(p.body_x) + "x" + fmt(p.body_y) + "mm_P" + fmt(p.pitch) +
           "mm";
  return p;
}

// The small-outline family: SOIC, SOP, SSOP, TSSOP, MSOP and their
// exposed-pad forms.
Recognised small_outline_package(const PackageText& t) {
  // Longer names come before those they contain: HTSSOP contains TSSOP, which contains SSOP, which
  // contains SOP. Tried the other way round, every one of them would be taken for a SOP.
  for (const char* kind : {"HTSSOP", "TSSOP", "MSOP", "SSOP", "ESOP", "SOIC", "SOP"}) {
    if (!has(t.pkg, kind)) continue;
    int n = number_after(t.pkg, kind);
    if (n <= 0) n = t.joints > 0 ? t.joints : 8;
    std::string k = kind;
    bool exposed = k == "HTSSOP" || k == "ESOP";
    // dual_row knows no HTSSOP or ESOP, so these go in under their base kind, with `exposed`
    // carrying the difference: "ESOP-8" becomes a SOIC of 8 pins with a pad. `exposed` has to be
    // set before k is renamed.
    if (k == "HTSSOP") k = "TSSOP";
    if (k == "ESOP" || k == "SOP") k = "SOIC";
    return dual_row(n, k, exposed);
  }
  return std::nullopt;
}

// SOT-223 and SOT-89: three pins and a tab.
Recognised sot_tab_package(const PackageText& t) {
  const std::string& pkg = t.pkg;
  if (!has(pkg, "SOT-223") && !has(pkg, "SOT-89") && !has(pkg, "SOT223") && !has(pkg, "SOT89")) return std::nullopt;
  Package p;
  p.family = Family::sot_tab;
  // The tab is not counted as a pin of its own.
  p.pins = 3;
  bool big = has(pkg, "223");
  p.pitch = big ? 2.3 : 1.5;
  p.body_x = big ? 3.5 : 2.5;
  p.body_y = big ? 6.5 : 4.5;
  p.body_z = big ? 1.8 : 1.5;
  p.pad_w = big ? 2.15 : 1.2;
  p.pad_h = big ? 0.95 : 0.7;
  p.row_x = big ? 3.15 : 1.95;
  p.name = big ? "SOT-223-3_TabPin2" : "SOT-89-3";
  return p;
}

// SOT-23 and SC-70 with three, five or six pins.
Recognised sot_package(const PackageText& t) {
  const std::string& pkg = t.pkg;
  if (!has(pkg, "SOT") && !has(pkg, "SC-70") && !has(pkg, "SC70") && !has(pkg, "SC-59")) return std::nullopt;
  Package p;
  p.family = Family::sot;
  // A count after the name is read first, as in "SOT-23-5" or "SC-70-5". Names that imply their
  // count, such as SOT-363 for 6 pins, then override it.
  int n = number_after(pkg, "SOT-23");
  if (n == 0) n = number_after(pkg, "SC-70");
  if (has(pkg, "SOT-363") || has(pkg, "SOT-26")) n = 6;
  if (has(pkg, "SOT-353") || has(pkg, "SOT-25")) n = 5;
  // Any other count, including 0 for none stated, becomes the three-pin form.
  if (n != 5 && n != 6) n = 3;
  p.pins = n;
  bool small = has(pkg, "SC-70") || has(pkg, "SC70") || has(pkg, "SOT-323") || has(pkg, "SOT-353") ||
               has(pkg, "SOT-363");
  p.pitch = small ? 0.65 : 0.95;
  p.body_x = small ? 1.25 : (n == 3 ? 1.3 : 1.6);
  p.body_y = small ? 2.0 : 2.9;
  p.body_z = small ? 0.95 : 1.1;
  p.pad_w = small ? 1.0 : 1.325;
  p.pad_h = small ? 0.4 : 0.6;
  p.row_x = small ? 0.95 : 1.1375;
  p.name = small ? (n == 3 ? "SOT-323_SC-70" : "SOT-" + std::string(n == 5 ? "353" : "363") + "_SC-70-" +
                                                   std::to_string(n))
                 : (n == 3 ? "SOT-23" : "SOT-23-" + std::to_string(n));
  return p;
}

// The two-terminal diode outlines, by their names.
Recognised sod_package(const PackageText& t) {
  struct Sod {
    const char* token;
    const char* name;
    double length, width, height, pad_w, pad_h, pad_x;
  };
  // The first token contained in the text wins, so SOD-123F has to stay before SOD-123 and SMAF
  // before SMA.
  static const Sod sods[] = {
      {"SOD-123F", "D_SOD-123F", 2.7, 1.6, 1.0, 0.91, 1.22, 1.635},
      {"SOD-123", "D_SOD-123", 2.7, 1.6, 1.1, 0.91, 1.22, 1.635},
      {"SOD-323", "D_SOD-323", 1.7, 1.25, 0.9, 0.59, 0.45, 1.1},
      {"SOD-523", "D_SOD-523", 1.2, 0.8, 0.6, 0.5, 0.5, 0.7},
      {"SMAF", "D_SMA-F", 3.5, 2.6, 1.0, 1.5, 1.7, 1.75},
      {"SMA", "D_SMA", 4.3, 2.6, 2.1, 2.5, 1.7, 2.0},
      {"SMB", "D_SMB", 4.3, 3.6, 2.2, 2.5, 2.3, 2.15},
      {"SMC", "D_SMC", 6.9, 5.9, 2.3, 3.5, 3.3, 3.4},
      {"DO-214AC", "D_SMA", 4.3, 2.6, 2.1, 2.5, 1.7, 2.0},
  };
  for (const auto& s : sods) {
    if (!has(t.pkg, s.token)) continue;
    Package p;
    p.family = Family::sod;
    p.pins = 2;
    p.body_x = s.length, p.body_y = s.width, p.body_z = s.height;
    p.pad_w = s.pad_w, p.pad_h = s.pad_h, p.row_x = s.pad_x;
    p.name = s.name;
    return p;
  }
  return std::nullopt;
}

// A two-pin chip by its size code ("0603").
Recognised chip_size_package(const PackageText& t) {
  // Only `code` is compared, so a bare "0603" means the 1.6 mm chip, not the 0201 whose metric
  // name is also 0603.
  for (const auto& size : kChips) {
    if (has(t.pkg, size.code)) return chip_package(t.part, size);
  }
  return std::nullopt;
}

// The recognisers in the order they are tried: the first that knows the
// text gives the package (a more particular name before the ones it
// contains, such as SOT-223 before SOT).
constexpr Recognised (*kRecognisers[])(const PackageText&) = {
    usb_c_package,        can_package,         tactile_switch_package, crystal_package,      header_package,
    dip_package,          axial_package,       quad_flat_package,      quad_no_lead_package, dual_no_lead_package,
    small_outline_package, sot_tab_package,    sot_package,            sod_package,          chip_size_package,
};

// The row a part is drawn as when it stands for another package: a
// development board as two rows of pins (like a Pico), a through-hole
// resistor without a known outline as an axial one.
std::optional<PartRow> stand_in(const PartRow& part, const std::string& pkg, const std::string& sub) {
  // Both replacement rows go back through classify, so each must no longer meet the condition that
  // produced it, or the calls would never end. The board gets a new category; the resistor keeps
  // its subcategory but now has AXIAL in its package text.
  if (has(upper(part.category), "DEVELOPMENT")) {
    PartRow board = part;
    board.package = "HDR-2x20-2.54mm";
    board.category = "Connectors";
    board.subcategory = "Pin Headers";
    return board;
  }
  if (has(sub, "THROUGH HOLE RESISTOR") && !has(pkg, "DIP") && !has(pkg, "AXIAL")) {
    PartRow axial = part;
    axial.package = "AXIAL-0.3";
    return axial;
  }
  return std::nullopt;
}

}  // namespace

Package classify(const PartRow& part) {
  PackageText t{part, upper(part.package), upper(part.subcategory),
                static_cast<int>(std::clamp<std::int64_t>(part.joints, 0, 400))};
  t.sized = body_size(t.pkg, t.a, t.b);
  if (auto other = stand_in(part, t.pkg, t.sub)) return classify(*other);
  for (const auto recognise : kRecognisers) {
    if (Recognised p = recognise(t)) return *p;
  }
  // Unknown package: judge by the number of solder joints.
  if (t.joints <= 2) return chip_package(part, kChips[4]);
  // Reuses the SOT-23 sizes by classifying a copy with that package text, which sot_package then
  // recognises.
  if (t.joints == 3) {
    PartRow as_sot = part;
    as_sot.package = "SOT-23";
    return classify(as_sot);
  }
  // From 4 to 16 joints; an odd number gains a pin in dual_row.
  if (t.joints <= 16) return dual_row(t.joints, "SOIC", false);
  // More than 16 joints: 100 find a 14 mm body at 0.5 mm pitch in quad's table, while 17 are
  // rounded up to 20 and get a computed body.
  return quad(Family::quad_lead, t.joints, 0, 0, "LQFP");
}

}  // namespace qm::sim::part
