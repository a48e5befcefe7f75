// Package families and sizes: which family a package text names (two-pin
// chips, SOD, SOT-23, SOT-89/223, SOIC/TSSOP/MSOP/SSOP, DFN, QFN with
// exposed pad, QFP, DIP, pin headers, USB-C, crystal cans, tactile switches,
// electrolytic cans), with the usual land-pattern sizes (IPC-7351 nominal,
// KiCad's footprint names), and where each pad sits. An unknown package is
// judged by the part's joint count.
#include "tools/parts-api-sim/part_package.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>

namespace qm::sim::part {
namespace {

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
  p.family = Family::chip;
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
  p.family = Family::dual_row;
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
    if (family == Family::quad_lead && qfp.count(p.pins)) {
      body = qfp.at(p.pins).first;
      pitch = qfp.at(p.pins).second;
    } else if (family == Family::quad_no_lead && qfn.count(p.pins)) {
      body = qfn.at(p.pins);
    } else {
      body = std::ceil(side * 0.5 + 1.0);
    }
  }
  if (pitch <= 0) {
    const double span = body - (family == Family::quad_lead ? 1.2 : 0.7);
    pitch = (side - 1) * 0.8 <= span ? 0.8 : (side - 1) * 0.65 <= span ? 0.65 : (side - 1) * 0.5 <= span ? 0.5 : 0.4;
    if (family == Family::quad_no_lead) pitch = std::min(pitch, 0.5);
  }
  p.pitch = pitch;
  p.body_x = p.body_y = body;
  if (family == Family::quad_lead) {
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

}  // namespace

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string fmt(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

double r4(double v) {
  double r = std::round(v * 10000.0) / 10000.0;
  return r == 0 ? 0.0 : r;  // no negative zero
}

Json num(double v) {
  v = r4(v);
  if (v == std::floor(v) && std::abs(v) < 1e15) return Json(static_cast<std::int64_t>(v));
  return Json(v);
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
    p.family = Family::usb_c;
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
      p.family = Family::sod;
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
    p.family = Family::header;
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
    p.family = Family::dip;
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
    p.family = Family::axial;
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
    return quad(Family::quad_lead, n > 0 ? n : std::max(joints, 32), sized ? a : 0, 0,
                has(pkg, "TQFP") ? "TQFP" : "LQFP");
  }
  if (has(pkg, "QFN")) {
    int n = number_after(pkg, "QFN");
    return quad(Family::quad_no_lead, n > 0 ? n : std::max(joints - 1, 16), sized ? a : 0, 0, "QFN");
  }
  if (has(pkg, "DFN") || has(pkg, "SON")) {
    int n = std::max(number_after(pkg, "DFN"), number_after(pkg, "SON"));
    Package p;
    p.family = Family::dual_no_lead;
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
    p.family = Family::sot_tab;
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
    p.family = Family::sot;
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
    p.family = Family::sod;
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
  return quad(Family::quad_lead, joints, 0, 0, "LQFP");
}

std::vector<PadSpot> pad_spots(const Package& p) {
  std::vector<PadSpot> out;
  auto add = [&](int n, double x, double y, double w, double h, double rot = 0) {
    out.push_back({std::to_string(n), x, y, w, h, rot});
  };
  switch (p.family) {
    case Family::chip:
    case Family::sod:
      add(1, -p.row_x, 0, p.pad_w, p.pad_h);
      add(2, p.row_x, 0, p.pad_w, p.pad_h);
      break;
    case Family::sot: {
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
    case Family::sot_tab: {
      for (int i = 0; i < 3; ++i) add(i + 1, -p.row_x, (i - 1) * p.pitch, p.pad_w, p.pad_h);
      // The tab is pin 2 electrically.
      bool big = p.body_y > 5;
      out.push_back({"2", p.row_x - (big ? 0 : 0.3), 0, big ? p.pad_w : p.pad_w + 0.6,
                     big ? 3.25 : 2.0, 0});
      break;
    }
    case Family::dual_row:
    case Family::dual_no_lead:
    case Family::dip: {
      const int side = p.pins / 2;
      for (int i = 0; i < side; ++i) add(i + 1, -p.row_x, (i - (side - 1) / 2.0) * p.pitch, p.pad_w, p.pad_h);
      for (int i = 0; i < side; ++i)
        add(side + i + 1, p.row_x, ((side - 1) / 2.0 - i) * p.pitch, p.pad_w, p.pad_h);
      break;
    }
    case Family::quad_no_lead:
    case Family::quad_lead: {
      const int k = p.pins / 4;
      const bool rotate = p.family == Family::quad_lead;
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
    case Family::axial:
      add(1, 0, 0, p.pad_w, p.pad_h);
      add(2, p.pitch, 0, p.pad_w, p.pad_h);
      break;
    case Family::header:
      for (int i = 0; i < p.pins; ++i) add(i + 1, (i % p.cols) * p.pitch, (i / p.cols) * p.pitch, p.pad_w, p.pad_h);
      break;
    case Family::usb_c: {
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
    if (p.family == Family::quad_no_lead) {
      ex = ey = std::max(0.6, std::min(p.body_x * 0.6, p.body_x - 2 * (p.pad_w + 0.2)));
    } else if (p.family == Family::dual_no_lead) {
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
  return p.family == Family::dip || p.family == Family::axial || p.family == Family::header;
}

}  // namespace qm::sim::part
