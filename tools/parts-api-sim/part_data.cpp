// Made-up but plausible part data for the simulator. The footprints follow
// the usual land patterns (IPC-7351 nominal sizes, KiCad's naming), the
// symbols the usual KiCad drawing habits (2.54 mm pin grid, pins 2.54 mm
// long, names inside the body), the STEP models the package outline.
//
// Units: qmfp is in millimetres with y down; symbol_ndjson in units of
// 0.254 mm with y down; STEP in millimetres with y up and z off the board.
#include "tools/parts-api-sim/part_data.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

namespace qm::sim {
namespace {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------- packages

enum class Family { Chip, Sod, Sot, SotTab, DualRow, DualNoLead, QuadNoLead, QuadLead, Dip, Axial, Header, UsbC };

struct Package {
  Family family = Family::Chip;
  int pins = 2;              // signal pins; an exposed pad or tab is extra
  bool exposed_pad = false;  // numbered pins + 1
  double body_x = 1.6;       // across the pad rows (chips: along the part)
  double body_y = 0.8;
  double body_z = 0.5;
  double pitch = 0.0;
  double pad_w = 0.8;  // pad size of a left-side pad (x across, y along)
  double pad_h = 0.95;
  double row_x = 0.825;  // pad centre distance from the part's centre, across
  int cols = 1;          // headers: pins across
  int rows = 1;          // headers: pins along
  std::string name;      // footprint name
  std::string code;      // chip size code ("0603")
};

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

// The first integer after `token` (separators "-", "_", " " skipped), or 0.
int number_after(const std::string& text, const std::string& token) {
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
    if (n > 1000) break;
  }
  return any ? n : 0;
}

// "5x5", "(7x7)", "3.9x4.9": the two numbers, if any.
bool body_size(const std::string& text, double& a, double& b) {
  static const std::regex re(R"((\d+(?:\.\d+)?)\s*[X*]\s*(\d+(?:\.\d+)?))");
  std::smatch m;
  if (!std::regex_search(text, m, re)) return false;
  a = std::stod(m[1]);
  b = std::stod(m[2]);
  return a > 0.3 && b > 0.3 && a < 60 && b < 60;
}

std::string fmt(double v, int decimals = 2) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

struct ChipSize {
  const char* code;
  const char* metric;
  double length, width, height, pad_w, pad_h, pad_x;
};

constexpr ChipSize kChips[] = {
    {"0201", "0603", 0.6, 0.3, 0.23, 0.46, 0.40, 0.345},  {"0402", "1005", 1.0, 0.5, 0.35, 0.54, 0.64, 0.51},
    {"0603", "1608", 1.6, 0.8, 0.45, 0.80, 0.95, 0.825},  {"0805", "2012", 2.0, 1.25, 0.5, 1.025, 1.40, 0.9125},
    {"1206", "3216", 3.2, 1.6, 0.55, 1.125, 1.75, 1.4},   {"1210", "3225", 3.2, 2.5, 0.55, 1.125, 2.65, 1.4},
    {"1812", "4532", 4.5, 3.2, 0.6, 1.3, 3.4, 2.1},       {"2010", "5025", 5.0, 2.5, 0.6, 1.4, 2.65, 2.3},
    {"2512", "6332", 6.3, 3.2, 0.6, 1.525, 3.35, 2.9},
};

// The family letter of a two-pin chip's footprint name.
std::string chip_prefix(const PartRow& part) {
  std::string c = upper(part.category), s = upper(part.subcategory);
  if (has(c, "CAPACITOR")) return "C";
  if (has(s, "FERRITE")) return "L";
  if (has(c, "INDUCTOR")) return "L";
  if (has(c, "OPTO") || has(s, "LED")) return "LED";
  if (has(c, "DIODE")) return "D";
  if (has(c, "FUSE")) return "Fuse";
  return "R";
}

Package chip_package(const PartRow& part, const ChipSize& size) {
  Package p;
  p.family = Family::Chip;
  p.pins = 2;
  p.code = size.code;
  p.body_x = size.length;
  p.body_y = size.width;
  bool capacitor = chip_prefix(part) == "C";
  p.body_z = capacitor ? std::max(size.height, size.width * 0.8) : size.height;
  p.pad_w = size.pad_w;
  p.pad_h = size.pad_h;
  p.row_x = size.pad_x;
  p.name = chip_prefix(part) + "_" + size.code + "_" + size.metric + "Metric";
  return p;
}

Package dual_row(int pins, const std::string& kind, bool exposed) {
  Package p;
  p.family = Family::DualRow;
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
  p.body_y = side * p.pitch + (p.pitch < 1 ? 0.2 : -0.18);
  std::string base = kind == "SSOP-0.65" ? "SSOP" : kind;
  p.name = base + "-" + std::to_string(p.pins) + (exposed ? "-1EP" : "") + "_" + fmt(p.body_x) + "x" +
           fmt(p.body_y) + "mm_P" + fmt(p.pitch) + "mm";
  return p;
}

Package quad(Family family, int pins, double body, double pitch, const std::string& kind) {
  Package p;
  p.family = family;
  p.pins = std::max(8, (pins + 3) / 4 * 4);
  const int side = p.pins / 4;
  if (body <= 0) {
    static const std::map<int, std::pair<double, double>> qfp = {
        {32, {7, 0.8}}, {44, {10, 0.8}}, {48, {7, 0.5}}, {64, {10, 0.5}}, {80, {12, 0.5}}, {100, {14, 0.5}},
        {144, {20, 0.5}}};
    static const std::map<int, double> qfn = {{16, 3}, {20, 4}, {24, 4}, {28, 5}, {32, 5}, {40, 6}, {48, 7},
                                              {56, 8}, {64, 9}};
    if (family == Family::QuadLead && qfp.count(p.pins)) {
      body = qfp.at(p.pins).first;
      pitch = qfp.at(p.pins).second;
    } else if (family == Family::QuadNoLead && qfn.count(p.pins)) {
      body = qfn.at(p.pins);
    } else {
      body = std::ceil(side * 0.5 + 1.0);
    }
  }
  if (pitch <= 0) {
    const double span = body - (family == Family::QuadLead ? 1.2 : 0.7);
    pitch = (side - 1) * 0.8 <= span ? 0.8 : (side - 1) * 0.65 <= span ? 0.65 : (side - 1) * 0.5 <= span ? 0.5 : 0.4;
    if (family == Family::QuadNoLead) pitch = std::min(pitch, 0.5);
  }
  p.pitch = pitch;
  p.body_x = p.body_y = body;
  if (family == Family::QuadLead) {
    p.body_z = kind == "TQFP" ? 1.0 : 1.4;
    p.pad_w = 1.5;
    p.pad_h = std::round(pitch * 0.55 * 100) / 100;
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

Package classify(const PartRow& part) {
  const std::string pkg = upper(part.package);
  const int joints = static_cast<int>(std::clamp<std::int64_t>(part.joints, 0, 400));
  double a = 0, b = 0;
  const bool sized = body_size(pkg, a, b);

  const std::string cat = upper(part.category), sub = upper(part.subcategory);
  if (has(cat, "DEVELOPMENT")) {
    // Boards come as two rows of pins, like a Pico.
    PartRow board = part;
    board.package = "HDR-2x20-2.54mm";
    board.category = "Connectors";
    board.subcategory = "Pin Headers";
    Package p = classify(board);
    return p;
  }
  if (has(sub, "THROUGH HOLE RESISTOR") && !has(pkg, "DIP") && !has(pkg, "AXIAL")) {
    PartRow axial = part;
    axial.package = "AXIAL-0.3";
    return classify(axial);
  }
  if (has(pkg, "USB-C") || has(pkg, "TYPE-C")) {
    Package p;
    p.family = Family::UsbC;
    p.pins = 16;
    p.pitch = 0.5;
    p.body_x = 8.94, p.body_y = 7.3, p.body_z = 3.26;
    p.pad_w = 0.3, p.pad_h = 1.15;
    p.name = "USB_C_Receptacle_16P_Horizontal";
    return p;
  }
  {
    // Aluminium electrolytic can: "SMD,D6.3xL5.4mm".
    static const std::regex can(R"(D(\d+(?:\.\d+)?)\s*X\s*L(\d+(?:\.\d+)?))");
    std::smatch m;
    if (std::regex_search(pkg, m, can)) {
      const double d = std::stod(m[1]), l = std::stod(m[2]);
      Package p;
      p.family = Family::Sod;
      p.pins = 2;
      p.body_x = p.body_y = d;
      p.body_z = l;
      p.pad_w = std::round(d * 0.55 * 100) / 100;
      p.pad_h = d >= 8 ? 2.5 : 1.6;
      p.row_x = std::round(d * 0.43 * 100) / 100;
      p.name = "CP_Elec_" + fmt(d) + "x" + fmt(l);
      return p;
    }
  }
  if (has(pkg, "SW-SMD") || has(sub, "TACTILE")) {
    Package p = dual_row(4, "SOIC", false);
    p.body_x = 6, p.body_y = 6, p.body_z = 3.5;
    p.pitch = 4.5, p.pad_w = 2.0, p.pad_h = 1.3, p.row_x = 3.975;
    p.name = "SW_SPST_TL3342_6x6mm";
    return p;
  }
  {
    // Four-pad crystal can: "SMD3225-4P" is 3.2 x 2.5 mm.
    static const std::regex xtal(R"(SMD(\d)(\d)(\d)(\d)-4P)");
    std::smatch m;
    if (std::regex_search(pkg, m, xtal)) {
      const double l = std::stoi(m[1]) + std::stoi(m[2]) / 10.0, w = std::stoi(m[3]) + std::stoi(m[4]) / 10.0;
      Package p = dual_row(4, "SOIC", false);
      p.body_x = l, p.body_y = w, p.body_z = 0.8;
      p.pitch = std::round(w * 0.68 * 100) / 100;
      p.pad_w = std::round(l * 0.43 * 100) / 100, p.pad_h = std::round(w * 0.45 * 100) / 100;
      p.row_x = std::round(l * 0.36 * 100) / 100;
      p.name = "Crystal_SMD_" + std::string(m[1]) + std::string(m[2]) + std::string(m[3]) + std::string(m[4]) +
               "-4Pin_" + fmt(l) + "x" + fmt(w) + "mm";
      return p;
    }
  }
  if (has(pkg, "HEADER") || has(pkg, "HDR") || has(upper(part.subcategory), "PIN HEADER")) {
    Package p;
    p.family = Family::Header;
    static const std::regex grid(R"((\d+)\s*[X*]\s*(\d+))");
    std::smatch m;
    if (std::regex_search(pkg, m, grid)) {
      int x = std::stoi(m[1]), y = std::stoi(m[2]);
      p.cols = std::clamp(std::min(x, y), 1, 3);
      p.rows = std::clamp(std::max(x, y), 1, 80);
    } else {
      int n = number_after(pkg, "P");
      if (n <= 0) n = joints > 0 ? joints : 4;
      p.cols = 1;
      p.rows = std::clamp(n, 1, 80);
    }
    p.pitch = has(pkg, "1.27") ? 1.27 : (has(pkg, "2.00") || has(pkg, "2.0MM")) ? 2.0 : 2.54;
    p.pins = p.cols * p.rows;
    p.body_z = 2.5;
    p.pad_w = p.pad_h = p.pitch >= 2.5 ? 1.7 : p.pitch >= 2 ? 1.35 : 1.0;
    p.name = "PinHeader_" + std::to_string(p.cols) + "x" + two_digits(p.rows) + "_P" + fmt(p.pitch) + "mm_Vertical";
    return p;
  }
  if (has(pkg, "DIP") && !has(pkg, "SDIP")) {
    Package p;
    p.family = Family::Dip;
    p.pins = std::max(4, number_after(pkg, "DIP") / 2 * 2);
    p.pitch = 2.54;
    p.row_x = 3.81;
    p.body_x = 6.35;
    p.body_y = p.pins / 2 * 2.54 - 0.3;
    p.body_z = 3.3;
    p.pad_w = 2.4, p.pad_h = 1.6;
    p.name = "DIP-" + std::to_string(p.pins) + "_W7.62mm";
    return p;
  }
  if (has(pkg, "AXIAL") || has(pkg, "PLUGIN") || has(pkg, "PLUG-IN")) {
    Package p;
    p.family = Family::Axial;
    p.pins = 2;
    p.pitch = has(pkg, "0.4") ? 10.16 : 7.62;
    p.body_x = p.pitch - 2.0;
    p.body_y = 2.5;
    p.body_z = 2.5;
    p.pad_w = p.pad_h = 1.6;
    p.name = "R_Axial_DIN0207_L6.3mm_D2.5mm_P" + fmt(p.pitch) + "mm_Horizontal";
    return p;
  }
  if (has(pkg, "QFP")) {
    int n = number_after(pkg, "QFP");
    return quad(Family::QuadLead, n > 0 ? n : std::max(joints, 32), sized ? a : 0, 0,
                has(pkg, "TQFP") ? "TQFP" : "LQFP");
  }
  if (has(pkg, "QFN")) {
    int n = number_after(pkg, "QFN");
    return quad(Family::QuadNoLead, n > 0 ? n : std::max(joints - 1, 16), sized ? a : 0, 0, "QFN");
  }
  if (has(pkg, "DFN") || has(pkg, "SON")) {
    int n = std::max(number_after(pkg, "DFN"), number_after(pkg, "SON"));
    Package p;
    p.family = Family::DualNoLead;
    p.pins = std::max(2, (n > 0 ? n : std::max(joints - 1, 6)) / 2 * 2);
    p.exposed_pad = true;
    p.body_x = sized ? a : 3.0;
    p.body_y = sized ? b : 3.0;
    p.pitch = (p.pins / 2 - 1) * 0.65 <= p.body_y - 0.6 ? 0.65 : 0.5;
    p.body_z = 0.75;
    p.pad_w = 0.7, p.pad_h = 0.3;
    p.row_x = p.body_x / 2 - 0.15;
    p.name = "DFN-" + std::to_string(p.pins) + "-1EP_" + fmt(p.body_x) + "x" + fmt(p.body_y) + "mm_P" +
             fmt(p.pitch) + "mm";
    return p;
  }
  for (const char* kind : {"HTSSOP", "TSSOP", "MSOP", "SSOP", "ESOP", "SOIC", "SOP"}) {
    if (!has(pkg, kind)) continue;
    int n = number_after(pkg, kind);
    if (n <= 0) n = joints > 0 ? joints : 8;
    std::string k = kind;
    bool exposed = k == "HTSSOP" || k == "ESOP";
    if (k == "HTSSOP") k = "TSSOP";
    if (k == "ESOP" || k == "SOP") k = "SOIC";
    return dual_row(n, k, exposed);
  }
  if (has(pkg, "SOT-223") || has(pkg, "SOT-89") || has(pkg, "SOT223") || has(pkg, "SOT89")) {
    Package p;
    p.family = Family::SotTab;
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
  if (has(pkg, "SOT") || has(pkg, "SC-70") || has(pkg, "SC70") || has(pkg, "SC-59")) {
    Package p;
    p.family = Family::Sot;
    int n = number_after(pkg, "SOT-23");
    if (n == 0) n = number_after(pkg, "SC-70");
    if (has(pkg, "SOT-363") || has(pkg, "SOT-26")) n = 6;
    if (has(pkg, "SOT-353") || has(pkg, "SOT-25")) n = 5;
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
  struct Sod {
    const char* token;
    const char* name;
    double length, width, height, pad_w, pad_h, pad_x;
  };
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
    if (!has(pkg, s.token)) continue;
    Package p;
    p.family = Family::Sod;
    p.pins = 2;
    p.body_x = s.length, p.body_y = s.width, p.body_z = s.height;
    p.pad_w = s.pad_w, p.pad_h = s.pad_h, p.row_x = s.pad_x;
    p.name = s.name;
    return p;
  }
  for (const auto& size : kChips) {
    if (has(pkg, size.code)) return chip_package(part, size);
  }
  // Unknown package: judge by the number of solder joints.
  if (joints <= 2) return chip_package(part, kChips[4]);
  if (joints == 3) {
    PartRow as_sot = part;
    as_sot.package = "SOT-23";
    return classify(as_sot);
  }
  if (joints <= 16) return dual_row(joints, "SOIC", false);
  return quad(Family::QuadLead, joints, 0, 0, "LQFP");
}

// ---------------------------------------------------------------- footprints

double r4(double v) {
  double r = std::round(v * 10000.0) / 10000.0;
  return r == 0 ? 0.0 : r;  // no negative zero
}

Json pt(double x, double y) { return Json{{"x", r4(x)}, {"y", r4(y)}}; }

struct PadSpot {
  std::string number;
  double x, y;
  double w, h;        // before rotation
  double rotation = 0;
};

// Pad centres of a package, pin 1 first, exposed pad or tab last.
std::vector<PadSpot> pad_spots(const Package& p) {
  std::vector<PadSpot> out;
  auto add = [&](int n, double x, double y, double w, double h, double rot = 0) {
    out.push_back({std::to_string(n), x, y, w, h, rot});
  };
  switch (p.family) {
    case Family::Chip:
    case Family::Sod:
      add(1, -p.row_x, 0, p.pad_w, p.pad_h);
      add(2, p.row_x, 0, p.pad_w, p.pad_h);
      break;
    case Family::Sot: {
      const double c = p.row_x, s = p.pitch;
      if (p.pins == 3) {
        add(1, -c, -s, p.pad_w, p.pad_h);
        add(2, -c, s, p.pad_w, p.pad_h);
        add(3, c, 0, p.pad_w, p.pad_h);
      } else {
        add(1, -c, -s, p.pad_w, p.pad_h);
        add(2, -c, 0, p.pad_w, p.pad_h);
        add(3, -c, s, p.pad_w, p.pad_h);
        if (p.pins == 5) {
          add(4, c, s, p.pad_w, p.pad_h);
          add(5, c, -s, p.pad_w, p.pad_h);
        } else {
          add(4, c, s, p.pad_w, p.pad_h);
          add(5, c, 0, p.pad_w, p.pad_h);
          add(6, c, -s, p.pad_w, p.pad_h);
        }
      }
      break;
    }
    case Family::SotTab: {
      for (int i = 0; i < 3; ++i) add(i + 1, -p.row_x, (i - 1) * p.pitch, p.pad_w, p.pad_h);
      // The tab is pin 2 electrically.
      bool big = p.body_y > 5;
      out.push_back({"2", p.row_x - (big ? 0 : 0.3), 0, big ? p.pad_w : p.pad_w + 0.6,
                     big ? 3.25 : 2.0, 0});
      break;
    }
    case Family::DualRow:
    case Family::DualNoLead:
    case Family::Dip: {
      const int side = p.pins / 2;
      for (int i = 0; i < side; ++i) add(i + 1, -p.row_x, (i - (side - 1) / 2.0) * p.pitch, p.pad_w, p.pad_h);
      for (int i = 0; i < side; ++i)
        add(side + i + 1, p.row_x, ((side - 1) / 2.0 - i) * p.pitch, p.pad_w, p.pad_h);
      break;
    }
    case Family::QuadNoLead:
    case Family::QuadLead: {
      const int k = p.pins / 4;
      const bool rotate = p.family == Family::QuadLead;
      int n = 1;
      for (int i = 0; i < k; ++i) add(n++, -p.row_x, (i - (k - 1) / 2.0) * p.pitch, p.pad_w, p.pad_h);
      for (int i = 0; i < k; ++i) {
        double x = (i - (k - 1) / 2.0) * p.pitch;
        if (rotate) add(n++, x, p.row_x, p.pad_w, p.pad_h, 90);
        else add(n++, x, p.row_x, p.pad_h, p.pad_w);
      }
      for (int i = 0; i < k; ++i) add(n++, p.row_x, ((k - 1) / 2.0 - i) * p.pitch, p.pad_w, p.pad_h);
      for (int i = 0; i < k; ++i) {
        double x = ((k - 1) / 2.0 - i) * p.pitch;
        if (rotate) add(n++, x, -p.row_x, p.pad_w, p.pad_h, 90);
        else add(n++, x, -p.row_x, p.pad_h, p.pad_w);
      }
      break;
    }
    case Family::Axial:
      add(1, 0, 0, p.pad_w, p.pad_h);
      add(2, p.pitch, 0, p.pad_w, p.pad_h);
      break;
    case Family::Header:
      for (int i = 0; i < p.pins; ++i) add(i + 1, (i % p.cols) * p.pitch, (i / p.cols) * p.pitch, p.pad_w, p.pad_h);
      break;
    case Family::UsbC: {
      // The 16-pin receptacle's contact names as pad numbers, the shell's
      // four legs, and two locating holes.
      static const char* contacts[] = {"A1", "B12", "A4", "B9", "B8", "A5", "B7", "A6",
                                       "A7", "B6", "A8", "B5", "B4", "A9", "B1", "A12"};
      const double xs[] = {-3.2, -2.4, -1.75, -1.25, -0.75, -0.25, 0.25, 0.75, 1.25, 1.75, 2.4, 3.2};
      int n = 0;
      for (int i = 0; i < 12; ++i) {
        const bool doubled = i == 0 || i == 1 || i == 10 || i == 11;
        // The outer contacts of both rows share one land: two pads, stacked.
        out.push_back({contacts[n++], xs[i], -3.3, doubled ? 0.6 : 0.3, 1.15, 0});
        if (doubled) out.push_back({contacts[n++], xs[i], -3.3, 0.6, 1.15, 0});
      }
      for (double x : {-4.32, 4.32}) {
        out.push_back({"S1", x, -2.78, 1.0, 2.1, 0});
        out.push_back({"S1", x, 1.1, 1.0, 1.6, 0});
      }
      out.push_back({"", -2.89, -2.2, 0.65, 0.65, 0});
      out.push_back({"", 2.89, -2.2, 0.65, 0.65, 0});
      break;
    }
  }
  if (p.exposed_pad) {
    double ex, ey;
    if (p.family == Family::QuadNoLead) {
      ex = ey = std::max(0.6, std::min(p.body_x * 0.6, p.body_x - 2 * (p.pad_w + 0.2)));
    } else if (p.family == Family::DualNoLead) {
      ex = std::max(0.5, p.body_x - 2 * (p.pad_w + 0.25));
      ey = p.body_y * 0.75;
    } else {
      ex = p.body_x * 0.6;
      ey = p.body_y * 0.6;
    }
    out.push_back({std::to_string(p.pins + 1), 0, 0, r4(ex), r4(ey), 0});
  }
  return out;
}

bool through_hole(const Package& p) {
  return p.family == Family::Dip || p.family == Family::Axial || p.family == Family::Header;
}

// The extent of the pads and the body: min x, min y, max x, max y.
struct Box2 {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  void add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

Json shape_line(const char* layer, double x0, double y0, double x1, double y1, double width) {
  return Json{{"kind", "line"}, {"layer", layer}, {"start", pt(x0, y0)}, {"end", pt(x1, y1)}, {"width", width}};
}

Json shape_rect(const char* layer, const Box2& b, double width, bool fill = false) {
  Json s{{"kind", "rect"}, {"layer", layer}, {"start", pt(b.x0, b.y0)}, {"end", pt(b.x1, b.y1)}, {"width", width}};
  if (fill) s["fill"] = true;
  return s;
}

Json text(const char* role, const std::string& value, double x, double y, const char* layer, double size) {
  return Json{{"role", role},       {"text", value}, {"at", pt(x, y)},
              {"layer", layer},     {"size", size},  {"thickness", r4(size * 0.15)}};
}

Json footprint_doc(const PartRow& part, const Package& p) {
  const bool tht = through_hole(p);
  const auto spots = pad_spots(p);
  Json pads = Json::array();
  Box2 extent;
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const auto& s = spots[i];
    const bool exposed = p.exposed_pad && i + 1 == spots.size();
    Json pad;
    pad["number"] = s.number;
    if (p.family == Family::UsbC && s.number.empty()) {
      pad["type"] = "np_thru_hole";
      pad["shape"] = "circle";
      pad["at"] = pt(s.x, s.y);
      pad["size"] = Json{{"w", s.w}, {"h", s.h}};
      pad["layers"] = Json::array({"copper.all", "mask.front", "mask.back"});
      pad["drill"] = Json{{"shape", "circle"}, {"w", s.w}, {"h", s.w}};
      pads.push_back(std::move(pad));
      extent.add(s.x - s.w / 2, s.y - s.h / 2);
      extent.add(s.x + s.w / 2, s.y + s.h / 2);
      continue;
    }
    if (p.family == Family::UsbC && s.number == "S1") {
      // Shell legs: plated slots.
      pad["type"] = "thru_hole";
      pad["shape"] = "oval";
      pad["at"] = pt(s.x, s.y);
      pad["size"] = Json{{"w", s.w}, {"h", s.h}};
      pad["layers"] = Json::array({"copper.all", "mask.front", "mask.back"});
      pad["drill"] = Json{{"shape", "oblong"}, {"w", 0.6}, {"h", r4(s.h - 0.4)}, {"offset", pt(0, 0)}};
      pads.push_back(std::move(pad));
      extent.add(s.x - s.w / 2, s.y - s.h / 2);
      extent.add(s.x + s.w / 2, s.y + s.h / 2);
      continue;
    }
    if (tht) {
      pad["type"] = "thru_hole";
      pad["shape"] = i == 0 ? "rect" : p.family == Family::Axial ? "circle" : "oval";
    } else {
      pad["type"] = "smd";
      pad["shape"] = exposed || p.family == Family::SotTab ? "rect" : "roundrect";
    }
    pad["at"] = pt(s.x, s.y);
    if (s.rotation != 0) pad["rotation"] = s.rotation;
    pad["size"] = Json{{"w", r4(s.w)}, {"h", r4(s.h)}};
    if (pad["shape"] == "roundrect") pad["roundrectRatio"] = 0.25;
    if (tht) {
      pad["layers"] = Json::array({"copper.all", "mask.front", "mask.back"});
      double hole = p.family == Family::Header ? (p.pitch >= 2.5 ? 1.0 : 0.8) : 0.8;
      pad["drill"] = Json{{"shape", "circle"}, {"w", hole}, {"h", hole}};
    } else if (exposed) {
      pad["layers"] = Json::array({"copper.front", "mask.front", "paste.front"});
    } else {
      pad["layers"] = Json::array({"copper.front", "paste.front", "mask.front"});
    }
    pads.push_back(std::move(pad));
    const double hw = (s.rotation == 90 ? s.h : s.w) / 2, hh = (s.rotation == 90 ? s.w : s.h) / 2;
    extent.add(s.x - hw, s.y - hh);
    extent.add(s.x + hw, s.y + hh);
  }

  // The body outline, centred on the pads (headers and axial parts keep pin
  // 1 at the origin).
  Box2 body;
  const double cx = (extent.x0 + extent.x1) / 2, cy = (extent.y0 + extent.y1) / 2;
  if (p.family == Family::Header) {
    body.add(-p.pitch / 2, -p.pitch / 2);
    body.add((p.cols - 0.5) * p.pitch, (p.rows - 0.5) * p.pitch);
  } else {
    body.add(cx - p.body_x / 2, cy - p.body_y / 2);
    body.add(cx + p.body_x / 2, cy + p.body_y / 2);
  }
  Box2 all = extent;
  all.add(body.x0, body.y0);
  all.add(body.x1, body.y1);

  Json shapes = Json::array();
  // Fabrication outline, the pin-1 corner chamfered on chips with more than
  // two pins.
  if (p.pins > 2 && p.family != Family::Header && p.family != Family::SotTab) {
    const double c = std::min(0.25 * std::min(p.body_x, p.body_y), 1.0);
    Json points = Json::array({pt(body.x0 + c, body.y0), pt(body.x1, body.y0), pt(body.x1, body.y1),
                               pt(body.x0, body.y1), pt(body.x0, body.y0 + c)});
    shapes.push_back(Json{{"kind", "polyline"}, {"layer", "fab.front"}, {"points", points}, {"width", 0.1},
                          {"closed", true}});
  } else {
    shapes.push_back(shape_rect("fab.front", body, 0.1));
  }
  // Silk screen: kept clear of the pads.
  const double silk = 0.12;
  const double gap = 0.2;
  switch (p.family) {
    case Family::Chip:
    case Family::Sod: {
      // Lines above and below the body, between the pads; tiny chips get none.
      const double y = std::max(p.body_y, p.pad_h) / 2 + gap;
      const double x = std::max(0.0, p.row_x - p.pad_w / 2 - gap);
      if (x > 0.1) {
        shapes.push_back(shape_line("silk.front", -x, -y, x, -y, silk));
        shapes.push_back(shape_line("silk.front", -x, y, x, y, silk));
      }
      if (p.family == Family::Sod) {
        // Cathode bar.
        shapes.push_back(shape_line("silk.front", -p.row_x - p.pad_w / 2 - gap, -y, -p.row_x - p.pad_w / 2 - gap, y,
                                    silk));
      }
      break;
    }
    case Family::Header:
    case Family::Dip:
    case Family::Axial: {
      Box2 outline = all;
      outline.x0 -= 0.11, outline.y0 -= 0.11, outline.x1 += 0.11, outline.y1 += 0.11;
      shapes.push_back(shape_rect("silk.front", outline, silk));
      if (p.family == Family::Dip) {
        // The pin-1 notch: a half circle into the body.
        shapes.push_back(Json{{"kind", "arc"}, {"layer", "silk.front"}, {"start", pt(-1, outline.y0)},
                              {"end", pt(1, outline.y0)}, {"angle", -180}, {"width", silk}});
      }
      break;
    }
    default: {
      // Lines along the body (dual rows) or corner marks (quads), clear of
      // the pads, and a pin-1 dot.
      const double x0 = std::min(body.x0, extent.x0) - gap, y0 = std::min(body.y0, extent.y0) - gap;
      const double bx = body.x1 + silk, by = body.y1 + silk;
      if (p.family == Family::DualRow || p.family == Family::DualNoLead || p.family == Family::Sot) {
        shapes.push_back(shape_line("silk.front", body.x0, body.y0 - silk, body.x1, body.y0 - silk, silk));
        shapes.push_back(shape_line("silk.front", body.x0, body.y1 + silk, body.x1, body.y1 + silk, silk));
      } else {
        const double m = 0.4;
        for (int sx : {-1, 1})
          for (int sy : {-1, 1}) {
            if (sx < 0 && sy < 0) continue;  // the pin-1 corner carries the dot
            const double ex = sx < 0 ? -bx : bx, ey = sy < 0 ? -by : by;
            shapes.push_back(Json{{"kind", "polyline"},
                                  {"layer", "silk.front"},
                                  {"points", Json::array({pt(ex - sx * m, ey), pt(ex, ey), pt(ex, ey - sy * m)})},
                                  {"width", silk}});
          }
      }
      shapes.push_back(Json{{"kind", "circle"}, {"layer", "silk.front"}, {"center", pt(x0 - 0.2, y0 + 0.2)},
                            {"radius", 0.15}, {"width", 0.1}, {"fill", true}});
      break;
    }
  }
  // Courtyard: everything plus 0.25 mm, on a 0.01 mm grid.
  Box2 court;
  court.add(std::floor((all.x0 - 0.25) * 100) / 100, std::floor((all.y0 - 0.25) * 100) / 100);
  court.add(std::ceil((all.x1 + 0.25) * 100) / 100, std::ceil((all.y1 + 0.25) * 100) / 100);
  shapes.push_back(shape_rect("courtyard.front", court, 0.05));
  if (p.exposed_pad && p.family == Family::QuadNoLead) {
    // Thermal pad outline for the assembly drawing only.
    Box2 ep;
    const auto& e = spots.back();
    ep.add(e.x - e.w / 2, e.y - e.h / 2);
    ep.add(e.x + e.w / 2, e.y + e.h / 2);
    shapes.push_back(shape_rect("doc", ep, 0.05));
  }

  const double label = std::clamp(std::min(p.body_x, p.body_y) * 0.3, 0.25, 1.0);
  Json texts = Json::array();
  texts.push_back(text("reference", "REF**", cx, court.y0 - 0.8, "silk.front", 1.0));
  texts.push_back(text("value", part.mfr.empty() ? p.name : part.mfr, cx, court.y1 + 0.8, "fab.front", 1.0));
  texts.push_back(text("user", "${REFERENCE}", cx, cy, "fab.front", label));
  if (p.exposed_pad) texts.push_back(text("doc", "Exposed pad: connect to GND", cx, court.y1 + 2.0, "doc", 0.5));

  Json doc;
  doc["name"] = p.name;
  doc["description"] = (part.description.empty() ? p.name : part.description) + ", " + part.package;
  doc["tags"] = upper(p.name.substr(0, p.name.find('_'))) + (tht ? " THT" : " SMD");
  doc["pads"] = std::move(pads);
  doc["shapes"] = std::move(shapes);
  doc["texts"] = std::move(texts);
  doc["attributes"] = tht ? Json{{"throughHole", true}} : Json{{"smd", true}};
  return doc;
}

// ---------------------------------------------------------------- symbols

struct SymPin {
  std::string number;
  std::string name;  // "" shows the number
};

// Pin names by what the part is; unnamed pins show their numbers.
std::vector<SymPin> named_pins(const PartRow& part, const Package& p) {
  const std::string s = upper(part.subcategory), c = upper(part.category);
  const int n = p.pins;
  std::vector<std::string> names;
  auto pick = [&](std::initializer_list<const char*> list) {
    if (static_cast<int>(list.size()) == n) names.assign(list.begin(), list.end());
  };
  if (has(s, "LDO") || has(s, "LINEAR VOLTAGE")) {
    if (p.family == Family::SotTab) pick({"GND", "VOUT", "VIN"});
    pick({"VIN", "GND", "EN", "NC", "VOUT"});
    pick({"VOUT", "VOUT", "NC", "GND", "EN", "NC", "NC", "VIN"});
  } else if (has(s, "DC-DC")) {
    pick({"BST", "GND", "FB", "EN", "VIN", "SW"});
    pick({"SW", "GND", "FB", "EN", "VIN"});
    pick({"BST", "VIN", "SW", "GND", "FB", "COMP", "EN", "SS"});
  } else if (has(s, "EEPROM")) {
    pick({"A0", "A1", "A2", "GND", "SDA", "SCL", "WP", "VCC"});
  } else if (has(s, "FLASH")) {
    pick({"~{CS}", "DO", "~{WP}", "GND", "DI", "CLK", "~{HOLD}", "VCC"});
  } else if (has(s, "RS-485") || has(s, "RS485")) {
    pick({"RO", "~{RE}", "DE", "DI", "GND", "A", "B", "VCC"});
  } else if (has(s, "USB") && has(c, "INTERFACE")) {
    pick({"GND", "TXD", "RXD", "V3", "UD+", "UD-", "XI", "XO", "~{CTS}", "~{DSR}", "~{RI}", "~{DCD}", "~{DTR}",
          "~{RTS}", "R232", "VCC"});
    pick({"UD+", "UD-", "GND", "RTS", "CTS", "TNOW", "VCC", "TXD", "RXD", "V3"});
  } else if (has(c, "LOGIC") || has(s, "GATE")) {
    pick({"A", "B", "GND", "Y", "VCC"});
    pick({"1A", "1B", "1Y", "2A", "2B", "2Y", "GND", "3Y", "3A", "3B", "4Y", "4A", "4B", "VCC"});
  } else if (has(s, "MOSFET")) {
    pick({"S", "S", "S", "G", "D", "D", "D", "D"});
  } else if (has(s, "MICROCONTROLLER") || has(s, "MCU")) {
    // Ports in order, with supply pairs spread over the package.
    int port = 0, bit = 0;
    for (int i = 1; i <= n; ++i) {
      if (i == 4) names.push_back("NRST");
      else if (i % 12 == 0) names.push_back("VDD");
      else if (i % 12 == 1 && i > 1) names.push_back("VSS");
      else if (i == n) names.push_back("BOOT0");
      else {
        names.push_back(std::string("P") + static_cast<char>('A' + port) + std::to_string(bit));
        if (++bit == 16) bit = 0, ++port;
      }
    }
  }
  if (p.family == Family::UsbC) {
    static const std::pair<const char*, const char*> contacts[] = {
        {"A1", "GND"},  {"A4", "VBUS"}, {"A5", "CC1"},  {"A6", "D+"},   {"A7", "D-"},   {"A8", "SBU1"},
        {"A9", "VBUS"}, {"A12", "GND"}, {"B1", "GND"},  {"B4", "VBUS"}, {"B5", "CC2"},  {"B6", "D+"},
        {"B7", "D-"},   {"B8", "SBU2"}, {"B9", "VBUS"}, {"B12", "GND"}, {"S1", "SHIELD"}};
    std::vector<SymPin> pins;
    for (const auto& [number, name] : contacts) pins.push_back({number, name});
    return pins;
  }
  std::vector<SymPin> pins;
  for (int i = 0; i < n; ++i) pins.push_back({std::to_string(i + 1), names.empty() ? "" : names[i]});
  if (p.exposed_pad) pins.push_back({std::to_string(n + 1), "EP"});
  return pins;
}

class Ndjson {
 public:
  void line(Json array) { lines_.push_back(array.dump()); }
  void part(const std::string& name) { line(Json::array({"PART", name})); }
  void designator(const std::string& d) { line(Json::array({"ATTR", "a" + std::to_string(++ids_), "", "Designator", d})); }
  void rect(double x1, double y1, double x2, double y2) {
    line(Json::array({"RECT", "g" + std::to_string(++ids_), x1, y1, x2, y2}));
  }
  void circle(double cx, double cy, double r) { line(Json::array({"CIRCLE", "g" + std::to_string(++ids_), cx, cy, r})); }
  void poly(std::initializer_list<double> xy) {
    Json points = Json::array();
    for (double v : xy) points.push_back(v);
    line(Json::array({"POLY", "g" + std::to_string(++ids_), points}));
  }
  void poly(const std::vector<double>& xy) {
    Json points(xy);
    line(Json::array({"POLY", "g" + std::to_string(++ids_), points}));
  }
  // A pin at its connection point, pointing along `rotation` towards the
  // body (0 = to the right, 90 = up on the sheet, 180 = left, 270 = down).
  void pin(const SymPin& p, double x, double y, double length, int rotation) {
    std::string id = "p" + std::to_string(++ids_);
    line(Json::array({"PIN", id, 1, 0, x, y, length, rotation}));
    line(Json::array({"ATTR", "a" + std::to_string(++ids_), id, "NUMBER", p.number}));
    line(Json::array({"ATTR", "a" + std::to_string(++ids_), id, "NAME", p.name}));
  }
  std::string text() const {
    std::string out;
    for (const auto& l : lines_) out += l + "\n";
    return out;
  }

 private:
  std::vector<std::string> lines_;
  int ids_ = 0;
};

int round_up10(double v) { return static_cast<int>(std::ceil(v / 10.0)) * 10; }

std::size_t display_length(const std::string& name) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 2, "~{") == 0) {
      ++i;
      continue;
    }
    if (name[i] == '}') continue;
    ++n;
  }
  return n;
}

// A rectangle with the pins on two sides (DIP order) or, for many pins, on
// all four.
void ic_box(Ndjson& out, const std::vector<SymPin>& pins) {
  const int n = static_cast<int>(pins.size());
  if (n <= 32) {
    const int left = (n + 1) / 2, right = n - left;
    std::size_t lname = 0, rname = 0;
    for (int i = 0; i < n; ++i) (i < left ? lname : rname) = std::max(i < left ? lname : rname, display_length(pins[i].name.empty() ? pins[i].number : pins[i].name));
    const int hh = (left / 2) * 10 + 10;
    const int hw = std::max(20, round_up10((8 + (lname + rname) * 5 + 10) / 2.0));
    out.rect(-hw, -hh, hw, hh);
    for (int i = 0; i < left; ++i) out.pin(pins[i], -hw - 10, (i - left / 2) * 10, 10, 0);
    for (int i = 0; i < right; ++i) out.pin(pins[left + i], hw + 10, (left / 2 - i - (left - right)) * 10, 10, 180);
    return;
  }
  const int k = (n + 3) / 4;
  std::size_t longest = 0;
  for (const auto& p : pins) longest = std::max(longest, display_length(p.name.empty() ? p.number : p.name));
  const int half = std::max((k / 2) * 10 + 10, round_up10((k / 2) * 10.0 + 10 + longest * 5 + 8));
  out.rect(-half, -half, half, half);
  int i = 0;
  for (int j = 0; j < k && i < n; ++j, ++i) out.pin(pins[i], -half - 10, (j - k / 2) * 10, 10, 0);
  for (int j = 0; j < k && i < n; ++j, ++i) out.pin(pins[i], (j - k / 2) * 10, half + 10, 10, 90);
  for (int j = 0; j < k && i < n; ++j, ++i) out.pin(pins[i], half + 10, (k / 2 - j - (k % 2 ? 0 : 1)) * 10, 10, 180);
  for (int j = 0; j < k && i < n; ++j, ++i) out.pin(pins[i], (k / 2 - j - (k % 2 ? 0 : 1)) * 10, -half - 10, 10, 270);
}

void opamp(Ndjson& out, double dy, const SymPin& minus, const SymPin& plus, const SymPin& output) {
  out.poly({-10, dy - 15, -10, dy + 15, 15, dy, -10, dy - 15});
  out.pin(minus, -20, dy - 10, 10, 0);
  out.pin(plus, -20, dy + 10, 10, 0);
  out.pin(output, 30, dy, 15, 180);
}

std::string designator_of(const PartRow& part, const Package& p) {
  const std::string c = upper(part.category), s = upper(part.subcategory);
  if (has(s, "NETWORK") || has(s, "ARRAY")) return "RN?";
  if (has(c, "RESISTOR")) return "R?";
  if (has(c, "CAPACITOR")) return "C?";
  if (has(s, "FERRITE")) return "FB?";
  if (has(c, "INDUCTOR")) return "L?";
  if (has(c, "DIODE") || has(c, "OPTO")) return "D?";
  if (has(c, "TRANSISTOR")) return "Q?";
  if (has(c, "CRYSTAL")) return "Y?";
  if (has(c, "CONNECTOR")) return "J?";
  if (has(c, "SWITCH")) return "SW?";
  if (has(c, "FUSE")) return "F?";
  if (p.family == Family::Header) return "J?";
  return "U?";
}

std::string symbol_text(const PartRow& part, const Package& p) {
  Ndjson out;
  const std::string c = upper(part.category), s = upper(part.subcategory);
  const std::string name = part.mfr.empty() ? "C" + std::to_string(part.lcsc) : part.mfr;
  const std::string designator = designator_of(part, p);
  const bool dual_amp = has(c, "AMPLIFIER") && p.pins == 8;
  // Multi-unit parts carry their unit in the name: unit 1 of an LM358 is
  // "LM358.1"; the first unit here is drawn with both amplifiers.
  out.part(dual_amp ? name + ".1" : name);
  out.designator(designator);
  out.line(Json::array({"ATTR", "a0", "", "Supplier Part", "C" + std::to_string(part.lcsc)}));
  auto pins = named_pins(part, p);
  auto two_pin_vertical = [&](double body) {
    out.pin(pins[0], 0, -body - 10, 10, 270);
    out.pin(pins[1], 0, body + 10, 10, 90);
  };

  if (dual_amp) {
    SymPin out_a{"1", "OUTA"}, minus_a{"2", "-"}, plus_a{"3", "+"}, vneg{"4", "V-"}, plus_b{"5", "+"},
        minus_b{"6", "-"}, out_b{"7", "OUTB"}, vpos{"8", "V+"};
    opamp(out, -20, minus_a, plus_a, out_a);
    opamp(out, 20, minus_b, plus_b, out_b);
    out.pin(vpos, 0, -40, 11, 270);
    out.pin(vneg, 0, 40, 11, 90);
  } else if (has(c, "AMPLIFIER") && p.pins == 5) {
    SymPin o{"1", "OUT"}, vn{"2", "V-"}, plus{"3", "+"}, minus{"4", "-"}, vp{"5", "V+"};
    opamp(out, 0, minus, plus, o);
    out.pin(vp, 0, -20, 11, 270);
    out.pin(vn, 0, 20, 11, 90);
  } else if (p.pins == 2 && has(c, "CAPACITOR")) {
    out.poly({-8, -2, 8, -2});
    out.poly({-8, 2, 8, 2});
    if (has(s, "ELECTROLYTIC")) out.poly({-6, -8, -2, -8, -4, -10, -4, -6});
    out.pin(pins[0], 0, -10, 8, 270);
    out.pin(pins[1], 0, 10, 8, 90);
  } else if (p.pins == 2 && has(c, "INDUCTOR") && !has(s, "FERRITE")) {
    // Four bumps as half circles, drawn as polylines.
    std::vector<double> xy;
    for (int bump = 0; bump < 4; ++bump) {
      const double cy = -15 + bump * 10 + 5;
      for (int a = 0; a <= 8; ++a) {
        const double t = -M_PI / 2 + a * M_PI / 8;
        xy.push_back(std::round(std::cos(t) * 5 * 100) / 100);
        xy.push_back(std::round((cy + std::sin(t) * 5) * 100) / 100);
      }
    }
    out.poly(xy);
    out.pin(pins[0], 0, -30, 10, 270);
    out.pin(pins[1], 0, 30, 10, 90);
  } else if (p.pins == 2 && (has(c, "DIODE") || has(c, "OPTO"))) {
    // Cathode (pin 1) on the left.
    out.poly({5, -5, 5, 5, -5, 0, 5, -5});
    out.poly({-5, -5, -5, 5});
    if (has(c, "OPTO")) {
      out.poly({-2, -8, 3, -13, 1, -13, 3, -13, 3, -11});
      out.poly({2, -7, 7, -12, 5, -12, 7, -12, 7, -10});
    }
    out.pin(SymPin{pins[0].number, "K"}, -20, 0, 15, 0);
    out.pin(SymPin{pins[1].number, "A"}, 20, 0, 15, 180);
  } else if (p.pins == 2) {
    out.rect(-4, -10, 4, 10);
    if (has(s, "FERRITE")) out.poly({-6, 4, 6, -4});
    two_pin_vertical(10);
  } else if (has(c, "TRANSISTOR") && p.pins == 3) {
    out.circle(3, 0, 13);
    if (has(s, "MOSFET")) {
      out.poly({-4, -8, -4, 8});
      out.poly({-1, -9, -1, -5});
      out.poly({-1, -2, -1, 2});
      out.poly({-1, 5, -1, 9});
      out.poly({-1, -7, 10, -7, 10, -20});
      out.poly({-1, 7, 10, 7, 10, 20});
      out.poly({-1, 0, 10, 0, 10, 7});
      out.poly({-1, 0, 3, -2, 3, 2, -1, 0});
      out.pin(SymPin{"1", "G"}, -20, 0, 16, 0);
      out.pin(SymPin{"2", "S"}, 10, 30, 10, 90);
      out.pin(SymPin{"3", "D"}, 10, -30, 10, 270);
    } else {
      out.poly({-2, -8, -2, 8});
      out.poly({-2, -3, 10, -10, 10, -20});
      out.poly({-2, 3, 10, 10, 10, 20});
      out.poly({6, 8, 10, 10, 7, 5, 6, 8});
      out.pin(SymPin{"1", "B"}, -20, 0, 18, 0);
      out.pin(SymPin{"2", "E"}, 10, 30, 10, 90);
      out.pin(SymPin{"3", "C"}, 10, -30, 10, 270);
    }
  } else if (has(c, "CRYSTAL")) {
    out.rect(-3, -6, 3, 6);
    out.poly({-6, -7, -6, 7});
    out.poly({6, -7, 6, 7});
    out.pin(pins[0], -20, 0, 14, 0);
    out.pin(pins[p.pins >= 3 ? 2 : 1], 20, 0, 14, 180);
    for (int i = 0; i < p.pins; ++i) {
      if (i == 0 || i == (p.pins >= 3 ? 2 : 1)) continue;
      out.pin(SymPin{pins[i].number, "GND"}, (i == 1 ? -10 : 10), 20, 10, 90);
    }
  } else if (p.family == Family::Header) {
    const int rows = p.rows, cols = p.cols;
    out.rect(cols > 1 ? -10 : -5, -5, cols > 1 ? 10 : 5, rows * 10 - 5);
    for (int i = 0; i < p.pins; ++i) {
      const int row = i / cols, col = i % cols;
      SymPin pin{std::to_string(i + 1), "Pin_" + std::to_string(i + 1)};
      if (col == 0) out.pin(pin, -20, row * 10, cols > 1 ? 10 : 15, 0);
      else out.pin(pin, 20, row * 10, 10, 180);
    }
  } else {
    ic_box(out, pins);
  }
  return out.text();
}

// ---------------------------------------------------------------- STEP

struct Rgb {
  double r, g, b;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

struct Solid {
  double x0, y0, z0, x1, y1, z1;  // footprint frame (y down); flipped on writing
  Rgb colour;
};

constexpr Rgb kBlack{0.1, 0.1, 0.1};
constexpr Rgb kMetal{0.82, 0.82, 0.82};
constexpr Rgb kGold{0.86, 0.7, 0.27};
constexpr Rgb kCeramic{0.72, 0.58, 0.38};

std::vector<Solid> solids_of(const PartRow& part, const Package& p) {
  std::vector<Solid> out;
  const auto spots = pad_spots(p);
  Box2 extent;
  for (const auto& s : spots) extent.add(s.x, s.y);
  const double cx = (extent.x0 + extent.x1) / 2, cy = (extent.y0 + extent.y1) / 2;
  const double bx = p.body_x / 2, by = p.body_y / 2;
  const std::string c = upper(part.category);
  switch (p.family) {
    case Family::Chip: {
      const double t = p.body_x * 0.2;
      Rgb body = has(c, "CAPACITOR") ? kCeramic : has(c, "OPTO") ? Rgb{0.95, 0.95, 0.9} : kBlack;
      out.push_back({-bx + t, -by, 0, bx - t, by, p.body_z, body});
      out.push_back({-bx, -by, 0, -bx + t, by, p.body_z, kMetal});
      out.push_back({bx - t, -by, 0, bx, by, p.body_z, kMetal});
      break;
    }
    case Family::Axial: {
      const double mid = p.pitch / 2;
      out.push_back({mid - bx, -by, 0.2, mid + bx, by, 0.2 + p.body_z, Rgb{0.55, 0.7, 0.85}});
      for (double x : {0.0, p.pitch}) out.push_back({x - 0.3, -0.3, -3.0, x + 0.3, 0.3, 1.6, kMetal});
      out.push_back({0.3, -0.3, 1.0, mid - bx, 0.3, 1.6, kMetal});
      out.push_back({mid + bx, -0.3, 1.0, p.pitch - 0.3, 0.3, 1.6, kMetal});
      break;
    }
    case Family::Header: {
      const double h = p.pitch / 2;
      out.push_back({-h, -h, 0, (p.cols - 0.5) * p.pitch, (p.rows - 0.5) * p.pitch, p.body_z, kBlack});
      const double w = p.pitch >= 2.5 ? 0.32 : 0.25;
      for (const auto& s : spots) out.push_back({s.x - w, s.y - w, -3.0, s.x + w, s.y + w, 8.5, kGold});
      break;
    }
    case Family::Dip: {
      out.push_back({cx - bx, cy - by, 0.5, cx + bx, cy + by, 0.5 + p.body_z, kBlack});
      for (const auto& s : spots) out.push_back({s.x - 0.25, s.y - 0.25, -3.0, s.x + 0.25, s.y + 0.25, 1.5, kMetal});
      break;
    }
    default: {
      const bool leadless = p.family == Family::QuadNoLead || p.family == Family::DualNoLead;
      out.push_back({cx - bx, cy - by, leadless ? 0.0 : 0.1, cx + bx, cy + by, p.body_z, kBlack});
      for (const auto& s : spots) {
        const double hw = (s.rotation == 90 ? s.h : s.w) / 2, hh = (s.rotation == 90 ? s.w : s.h) / 2;
        if (leadless) {
          out.push_back({s.x - hw * 0.8, s.y - hh * 0.8, -0.02, s.x + hw * 0.8, s.y + hh * 0.8, 0.0, kMetal});
          continue;
        }
        // Gull-wing lead: from the body edge to the pad's outer part.
        double x0 = s.x - hw * 0.7, x1 = s.x + hw * 0.7, y0 = s.y - hh * 0.7, y1 = s.y + hh * 0.7;
        if (hw > hh) {
          if (s.x < cx) x1 = std::max(x1, cx - bx + 0.01);
          else x0 = std::min(x0, cx + bx - 0.01);
        } else {
          if (s.y < cy) y1 = std::max(y1, cy - by + 0.01);
          else y0 = std::min(y0, cy + by - 0.01);
        }
        out.push_back({x0, y0, 0.0, x1, y1, 0.2, kMetal});
      }
      break;
    }
  }
  return out;
}

// STEP real: always with a decimal point ("1.", "-0.25", "1.E-07" style not needed).
std::string real(double v) {
  if (std::abs(v) < 5e-7) return "0.";
  std::string s = fmt(v, 6);
  if (s.find('.') == std::string::npos) s += ".";
  return s;
}

std::string step_escape(const std::string& text) {
  std::string out;
  for (char ch : text) {
    auto u = static_cast<unsigned char>(ch);
    if (ch == '\'') out += "''";
    else if (ch == '\\') out += "\\\\";
    else if (u >= 0x20 && u < 0x7F) out += ch;
    else out += '_';
  }
  return out;
}

class StepWriter {
 public:
  int add(const std::string& entity) {
    lines_.push_back("#" + std::to_string(++next_) + "=" + entity + ";");
    return next_;
  }
  static std::string ref(int id) { return "#" + std::to_string(id); }
  int point(double x, double y, double z) {
    return add("CARTESIAN_POINT('',(" + real(x) + "," + real(y) + "," + real(z) + "))");
  }
  int direction(double x, double y, double z) {
    return add("DIRECTION('',(" + real(x) + "," + real(y) + "," + real(z) + "))");
  }
  int axis(double px, double py, double pz, double nx, double ny, double nz, double rx, double ry, double rz) {
    int p = point(px, py, pz), n = direction(nx, ny, nz), r = direction(rx, ry, rz);
    return add("AXIS2_PLACEMENT_3D(''," + ref(p) + "," + ref(n) + "," + ref(r) + ")");
  }
  // One box as a closed shell of six planar faces; returns the
  // MANIFOLD_SOLID_BREP.
  int box(double x0, double y0, double z0, double x1, double y1, double z1) {
    const double X[2] = {x0, x1}, Y[2] = {y0, y1}, Z[2] = {z0, z1};
    // Corners: 0..3 around the bottom (x0y0, x1y0, x1y1, x0y1), 4..7 above.
    const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    int pts[8], verts[8];
    for (int i = 0; i < 8; ++i) {
      pts[i] = point(X[corner[i][0]], Y[corner[i][1]], Z[corner[i][2]]);
      verts[i] = add("VERTEX_POINT(''," + ref(pts[i]) + ")");
    }
    const int ends[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
                             {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    int edges[12];
    for (int e = 0; e < 12; ++e) {
      const int a = ends[e][0], b = ends[e][1];
      const double dx = X[corner[b][0]] - X[corner[a][0]], dy = Y[corner[b][1]] - Y[corner[a][1]],
                   dz = Z[corner[b][2]] - Z[corner[a][2]];
      const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
      int dir = direction(dx / len, dy / len, dz / len);
      int vec = add("VECTOR(''," + ref(dir) + "," + real(len) + ")");
      int line = add("LINE(''," + ref(pts[a]) + "," + ref(vec) + ")");
      edges[e] = add("EDGE_CURVE(''," + ref(verts[a]) + "," + ref(verts[b]) + "," + ref(line) + ",.T.)");
    }
    // Faces with outward normals; each loop runs counter-clockwise seen
    // from outside, so every edge is used once each way.
    struct Face {
      double px, py, pz, nx, ny, nz, rx, ry, rz;
      int e[4];
      bool fwd[4];
    };
    const Face faces[6] = {
        {x0, y0, z0, 0, 0, -1, 1, 0, 0, {3, 2, 1, 0}, {false, false, false, false}},
        {x0, y0, z1, 0, 0, 1, 1, 0, 0, {4, 5, 6, 7}, {true, true, true, true}},
        {x0, y0, z0, 0, -1, 0, 1, 0, 0, {0, 9, 4, 8}, {true, true, false, false}},
        {x1, y0, z0, 1, 0, 0, 0, 1, 0, {1, 10, 5, 9}, {true, true, false, false}},
        {x1, y1, z0, 0, 1, 0, -1, 0, 0, {2, 11, 6, 10}, {true, true, false, false}},
        {x0, y1, z0, -1, 0, 0, 0, -1, 0, {3, 8, 7, 11}, {true, true, false, false}},
    };
    std::string face_refs;
    for (const auto& f : faces) {
      std::string oriented;
      for (int k = 0; k < 4; ++k) {
        int o = add("ORIENTED_EDGE('',*,*," + ref(edges[f.e[k]]) + "," + (f.fwd[k] ? ".T." : ".F.") + ")");
        oriented += (k ? "," : "") + ref(o);
      }
      int loop = add("EDGE_LOOP('',(" + oriented + "))");
      int bound = add("FACE_OUTER_BOUND(''," + ref(loop) + ",.T.)");
      int placement = axis(f.px, f.py, f.pz, f.nx, f.ny, f.nz, f.rx, f.ry, f.rz);
      int plane = add("PLANE(''," + ref(placement) + ")");
      int face = add("ADVANCED_FACE('',(" + ref(bound) + ")," + ref(plane) + ",.T.)");
      face_refs += (face_refs.empty() ? "" : ",") + ref(face);
    }
    int shell = add("CLOSED_SHELL('',(" + face_refs + "))");
    return add("MANIFOLD_SOLID_BREP(''," + ref(shell) + ")");
  }
  std::string data() const {
    std::string out;
    for (const auto& l : lines_) out += l + "\n";
    return out;
  }

 private:
  std::vector<std::string> lines_;
  int next_ = 0;
};

std::string step_text(const PartRow& part, const Package& p) {
  const std::string product = step_escape(p.name);
  StepWriter w;
  int app = w.add("APPLICATION_CONTEXT('core data for automotive mechanical design processes')");
  w.add("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000," + w.ref(app) + ")");
  int pctx = w.add("PRODUCT_CONTEXT(''," + w.ref(app) + ",'mechanical')");
  int pdctx = w.add("PRODUCT_DEFINITION_CONTEXT('part definition'," + w.ref(app) + ",'design')");
  int prod = w.add("PRODUCT('" + product + "','" + product + "','',(" + w.ref(pctx) + "))");
  w.add("PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,(" + w.ref(prod) + "))");
  int form = w.add("PRODUCT_DEFINITION_FORMATION('',''," + w.ref(prod) + ")");
  int pdef = w.add("PRODUCT_DEFINITION('design',''," + w.ref(form) + "," + w.ref(pdctx) + ")");
  int pds = w.add("PRODUCT_DEFINITION_SHAPE(''," + std::string("''") + "," + w.ref(pdef) + ")");
  int mm = w.add("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )");
  int rad = w.add("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )");
  int sr = w.add("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )");
  int unc = w.add("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07)," + w.ref(mm) +
                  ",'distance_accuracy_value','confusion accuracy')");
  int ctx = w.add("( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((" + w.ref(unc) +
                  ")) GLOBAL_UNIT_ASSIGNED_CONTEXT((" + w.ref(mm) + "," + w.ref(rad) + "," + w.ref(sr) +
                  ")) REPRESENTATION_CONTEXT('Context #1','3D Context with UNIT and UNCERTAINTY') )");
  int origin = w.axis(0, 0, 0, 0, 0, 1, 1, 0, 0);

  std::string items = w.ref(origin);
  std::map<Rgb, int> styles;
  std::string styled;
  for (const auto& s : solids_of(part, p)) {
    // Footprint y points down; the model's y points up.
    int brep = w.box(s.x0, -s.y1, s.z0, s.x1, -s.y0, s.z1);
    items += "," + w.ref(brep);
    auto it = styles.find(s.colour);
    if (it == styles.end()) {
      int colour = w.add("COLOUR_RGB(''," + real(s.colour.r) + "," + real(s.colour.g) + "," + real(s.colour.b) + ")");
      int fasc = w.add("FILL_AREA_STYLE_COLOUR(''," + w.ref(colour) + ")");
      int fas = w.add("FILL_AREA_STYLE('',(" + w.ref(fasc) + "))");
      int ssfa = w.add("SURFACE_STYLE_FILL_AREA(" + w.ref(fas) + ")");
      int sss = w.add("SURFACE_SIDE_STYLE('',(" + w.ref(ssfa) + "))");
      int ssu = w.add("SURFACE_STYLE_USAGE(.BOTH.," + w.ref(sss) + ")");
      int psa = w.add("PRESENTATION_STYLE_ASSIGNMENT((" + w.ref(ssu) + "))");
      it = styles.emplace(s.colour, psa).first;
    }
    int item = w.add("STYLED_ITEM('color',(" + w.ref(it->second) + ")," + w.ref(brep) + ")");
    styled += (styled.empty() ? "" : ",") + w.ref(item);
  }
  int shape = w.add("ADVANCED_BREP_SHAPE_REPRESENTATION('" + product + "',(" + items + ")," + w.ref(ctx) + ")");
  w.add("SHAPE_DEFINITION_REPRESENTATION(" + w.ref(pds) + "," + w.ref(shape) + ")");
  w.add("MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(" + styled + ")," + w.ref(ctx) + ")");

  std::string out;
  out += "ISO-10303-21;\n";
  out += "HEADER;\n";
  out += "FILE_DESCRIPTION(('" + step_escape(part.mfr.empty() ? p.name : part.mfr) + " package model'),'2;1');\n";
  out += "FILE_NAME('C" + std::to_string(part.lcsc) + ".step','2026-01-01T00:00:00',('Quillmar'),('Quillmar'),"
         "'parts-api-sim','parts-api-sim','');\n";
  out += "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\n";
  out += "ENDSEC;\n";
  out += "DATA;\n";
  out += w.data();
  out += "ENDSEC;\n";
  out += "END-ISO-10303-21;\n";
  return out;
}

// ---------------------------------------------------------------- detail

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

double price_round(double v) {
  if (v <= 0) return 0.0001;
  const double digits = v >= 1 ? 100.0 : v >= 0.1 ? 1000.0 : v >= 0.01 ? 10000.0 : 100000.0;
  return std::max(1.0 / digits, std::round(v * digits) / digits);
}

std::string url_segment(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string slug(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "part" : out;
}

}  // namespace

std::string part_symbol_ndjson(const PartRow& part) { return symbol_text(part, classify(part)); }

std::string part_footprint_qmfp(const PartRow& part) { return footprint_doc(part, classify(part)).dump(); }

std::string part_step_model(const PartRow& part) { return step_text(part, classify(part)); }

std::string part_detail_body(const PartRow& part, DetailFlavor flavor) {
  const Package p = classify(part);
  const std::uint64_t h = mix(static_cast<std::uint64_t>(part.lcsc));
  const std::string mpn = part.mfr.empty() ? "C" + std::to_string(part.lcsc) : part.mfr;

  Json detail;
  detail["lcsc"] = "C" + std::to_string(part.lcsc);  // the servers send more than the client reads
  detail["mpn"] = mpn;

  // Price breaks: the library's unit price at the smallest quantity.
  const double base = part.unit_price && *part.unit_price > 0 ? *part.unit_price : 0.002 + (h % 5000) / 1000.0;
  const bool passive = p.pins == 2 && p.family != Family::Axial;
  const std::vector<std::pair<std::int64_t, double>> breaks =
      passive ? std::vector<std::pair<std::int64_t, double>>{{20, 1.0}, {200, 0.62}, {600, 0.48}, {2000, 0.4},
                                                             {5000, 0.33}}
              : std::vector<std::pair<std::int64_t, double>>{{1, 1.0}, {10, 0.87}, {30, 0.8}, {100, 0.7},
                                                             {500, 0.62}, {1000, 0.58}};
  const char* qty_name = flavor == DetailFlavor::Lcsc ? "qty" : "qFrom";
  Json price = Json::array();
  for (const auto& [qty, factor] : breaks) price.push_back(Json{{qty_name, qty}, {"price", price_round(base * factor)}});
  detail["price"] = std::move(price);

  Json attributes = Json::object();
  attributes["Manufacturer"] = part.manufacturer;
  attributes["Package"] = part.package;
  for (const auto& [key, value] : part.specs) attributes[key] = value;
  attributes["Mounting Type"] = through_hole(p) ? "Through Hole" : "Surface Mount";
  attributes["Pin Count"] = p.pins + (p.exposed_pad ? 1 : 0);  // a number: the client keeps its text
  attributes["RoHS"] = true;
  if (h % 7 == 0) attributes["Lifecycle"] = nullptr;
  detail["attributes"] = std::move(attributes);

  if (part.has_cad) {
    detail["symbol_ndjson"] = symbol_text(part, p);
    detail["footprint_qmfp"] = footprint_doc(part, p).dump();
  } else {
    detail["symbol_ndjson"] = nullptr;
    detail["footprint_qmfp"] = nullptr;
  }
  if (part.has_model) {
    detail["model_title"] = p.name;
    detail["model_transform"] = R"({"offset":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]})";
  } else {
    detail["model_title"] = nullptr;
    detail["model_transform"] = nullptr;
  }
  detail["designator"] = designator_of(part, p);
  detail["has_model"] = part.has_model;

  const std::string maker = slug(part.manufacturer);
  const std::string mouser_pn = (part.source == "mouser" && !part.source_pn.empty())
                                    ? part.source_pn
                                    : std::to_string(500 + h % 400) + "-" + mpn;
  const std::string digikey_pn =
      (part.source == "digikey" && !part.source_pn.empty()) ? part.source_pn : mpn + "CT-ND";
  const std::string mouser_url = "/ProductDetail/" + url_segment(part.manufacturer) + "/" + url_segment(mpn);
  const std::string digikey_url = "https://www.digikey.com/en/products/detail/" + maker + "/" + url_segment(mpn) +
                                  "/" + std::to_string(1000000 + h % 9000000);
  switch (flavor) {
    case DetailFlavor::Lcsc:
      detail["detail_url"] = "https://www.lcsc.com/product-detail/C" + std::to_string(part.lcsc) + ".html";
      break;
    case DetailFlavor::Mouser:
      detail["detail_url"] = mouser_url;
      break;
    case DetailFlavor::Digikey:
      detail["detail_url"] = digikey_url;
      break;
  }

  Json offers = Json::array();
  if (flavor == DetailFlavor::Mouser || h % 3 != 0)
    offers.push_back(Json{{"source", "mouser"}, {"pn", mouser_pn}, {"url", mouser_url}, {"stock", h % 20000}});
  if (flavor == DetailFlavor::Digikey || h % 4 != 0) {
    Json url = h % 5 == 0 && flavor != DetailFlavor::Digikey ? Json(nullptr) : Json(digikey_url);
    offers.push_back(Json{{"source", "digikey"}, {"pn", digikey_pn}, {"url", url}});
  }
  detail["offers"] = std::move(offers);
  detail["stock"] = part.stock;
  detail["currency"] = "USD";
  return detail.dump();
}

std::string gzip_bytes(std::string_view data) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace qm::sim
