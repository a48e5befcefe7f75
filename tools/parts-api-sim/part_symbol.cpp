// The symbol_ndjson symbol of a part: KiCad's drawing habits (pins 2.54 mm
// long on the 2.54 mm grid, names inside the body) in the format's units of
// 0.254 mm with y down. Passives, diodes, transistors and op-amps get their
// usual drawings, everything else a box.
#include "tools/parts-api-sim/part_package.h"

#include <algorithm>
#include <cmath>

namespace qm::sim::part {
namespace {

// Draws the schematic symbol of a part as lines of JSON. symbol_text writes the name, designator
// and supplier lines, gets the pins from named_pins, and then takes the first drawing whose test
// on category, subcategory, pin count or family holds; ic_box handles what is left. Ndjson numbers
// and stores the lines until text joins them. Pins are given by their outer connection point, so
// in each drawing position and length must add up to the edge of the shape. Some drawings use the
// pins from named_pins, others bring their own fixed ones.
struct SymPin {
  std::string number;
  std::string name;  // "" shows the number
};

// Pin names by what the part is; unnamed pins show their numbers.
std::vector<SymPin> named_pins(const PartRow& part, const Package& p) {
  // The subcategory mostly decides which lists are tried, and the first matching branch wins. If
  // no list fits, names stays empty and the symbol shows pin numbers.
  const std::string s = upper(part.subcategory), c = upper(part.category);
  const int n = p.pins;
  std::vector<std::string> names;
  // A list counts only when it has exactly one name for each pin. Several lists can therefore be
  // offered in a row for different package sizes, and a part with another pin count is left
  // unnamed instead of misnamed.
  auto pick = [&](std::initializer_list<const char*> list) {
    if (static_cast<int>(list.size()) == n) names.assign(list.begin(), list.end());
  };
  if (has(s, "LDO") || has(s, "LINEAR VOLTAGE")) {
    // Three pins alone do not settle the order of the names, so this list is limited to the
    // sot_tab family.
    if (p.family == Family::sot_tab) pick({"GND", "VOUT", "VIN"});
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
    // Each turn adds exactly one name, which keeps names as long as n. The order of the tests
    // matters: pin 4 is NRST, multiples of 12 are VDD and the pin after each is VSS, and only then
    // may the last pin become BOOT0. With 32 pins, pin 32 is BOOT0; with 48, pin 48 is VDD and
    // there is no BOOT0.
    for (int i = 1; i <= n; ++i) {
      if (i == 4) names.push_back("NRST");
      else if (i % 12 == 0) names.push_back("VDD");
      else if (i % 12 == 1 && i > 1) names.push_back("VSS");
      else if (i == n) names.push_back("BOOT0");
      else {
        names.push_back(std::string("P") + static_cast<char>('A' + port) + std::to_string(bit));
        // A port has 16 bits, so PA15 is followed by PB0. Supply and reset pins use up no bit: pin
        // 3 is PA2 and pin 5 is PA3.
        if (++bit == 16) bit = 0, ++port;
      }
    }
  }
  // USB-C pins carry contact labels instead of running numbers, so this list replaces the numbered
  // pins altogether and does not depend on p.pins.
  if (p.family == Family::usb_c) {
    static const std::pair<const char*, const char*> contacts[] = {
        {"A1", "GND"},  {"A4", "VBUS"}, {"A5", "CC1"},  {"A6", "D+"},   {"A7", "D-"},   {"A8", "SBU1"},
        {"A9", "VBUS"}, {"A12", "GND"}, {"B1", "GND"},  {"B4", "VBUS"}, {"B5", "CC2"},  {"B6", "D+"},
        {"B7", "D-"},   {"B8", "SBU2"}, {"B9", "VBUS"}, {"B12", "GND"}, {"S1", "SHIELD"}};
    std::vector<SymPin> pins;
    for (const auto& [number, name] : contacts) pins.push_back({number, name});
    return pins;
  }
  std::vector<SymPin> pins;
  // names is either empty or has n entries, so the index stays in range.
  for (int i = 0; i < n; ++i) pins.push_back({std::to_string(i + 1), names.empty() ? "" : names[i]});
  // The exposed pad takes the number after the last pin, which makes the result one longer than
  // p.pins.
  if (p.exposed_pad) pins.push_back({std::to_string(n + 1), "EP"});
  return pins;
}

// One counter serves shapes, attributes and pins, so a number is not used twice in a symbol; the
// letter in front tells the kind. The order of the calls is the order of the lines in the output.
class Ndjson {
 public:
  void line(Json array) { lines_.push_back(array.dump()); }
  void part(const std::string& name) { line(Json::array({"PART", name})); }
  void designator(const std::string& d) { line(Json::array({"ATTR", "a" + std::to_string(++ids_), "", "Designator", d})); }
  void rect(double x1, double y1, double x2, double y2) {
    line(Json::array({"RECT", "g" + std::to_string(++ids_), num(x1), num(y1), num(x2), num(y2)}));
  }
  void circle(double cx, double cy, double r) { line(Json::array({"CIRCLE", "g" + std::to_string(++ids_), num(cx), num(cy), num(r)})); }
  // The values are x and y in turn, so their count must be even. A closed outline repeats its
  // first point at the end.
  void poly(std::initializer_list<double> xy) {
    Json points = Json::array();
    for (double v : xy) points.push_back(num(v));
    line(Json::array({"POLY", "g" + std::to_string(++ids_), points}));
  }
  void poly(const std::vector<double>& xy) {
    Json points = Json::array();
    for (double v : xy) points.push_back(num(v));
    line(Json::array({"POLY", "g" + std::to_string(++ids_), points}));
  }
  // A pin at its connection point, pointing along `rotation` towards the
  // body (0 = to the right, 90 = up on the sheet, 180 = left, 270 = down).
  void pin(const SymPin& p, double x, double y, double length, int rotation) {
    // The id is kept because the two ATTR lines after the PIN name it as their owner. The
    // designator line leaves that place empty.
    std::string id = "p" + std::to_string(++ids_);
    line(Json::array({"PIN", id, 1, 0, num(x), num(y), num(length), rotation}));
    line(Json::array({"ATTR", "a" + std::to_string(++ids_), id, "NUMBER", p.number}));
    line(Json::array({"ATTR", "a" + std::to_string(++ids_), id, "NAME", p.name}));
  }
  std::string text() const { return joined_lines(lines_); }

 private:
  std::vector<std::string> lines_;
  int ids_ = 0;
};

// Rounds up to a multiple of ten units, the 2.54 mm grid: 26.5 gives 30, and 30 stays 30.
int round_up10(double v) { return static_cast<int>(std::ceil(v / 10.0)) * 10; }

// Counts the characters that are drawn, leaving out the ~{ and } that mark an overbar. ~{CS}
// counts as 2, so inverted names do not widen the box.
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
    // With an odd count the left side takes the extra pin.
    const int left = (n + 1) / 2, right = n - left;
    std::size_t lname = 0, rname = 0;
    // Finds the longest label on each side; an unnamed pin counts with its number, since that is
    // what it shows.
    for (int i = 0; i < n; ++i) (i < left ? lname : rname) = std::max(i < left ? lname : rname, display_length(pins[i].name.empty() ? pins[i].number : pins[i].name));
    const int hh = (left / 2) * 10 + 10;
    // The width allows 5 units a character for both sides plus 18 units of space, and is halved
    // because the box is centred. With VIN, GND, EN on the left and NC, VOUT on the right, (8 + 35
    // + 10) / 2 is 26.5, so hw is 30.
    const int hw = std::max(20, round_up10((8 + (lname + rname) * 5 + 10) / 2.0));
    out.rect(-hw, -hh, hw, hh);
    // The connection point lies 10 outside the box and the pin is 10 long, so it ends on the edge.
    // Multiples of ten keep it on the grid.
    for (int i = 0; i < left; ++i) out.pin(pins[i], -hw - 10, (i - left / 2) * 10, 10, 0);
    for (int i = 0; i < right; ++i) out.pin(pins[left + i], hw + 10, (left / 2 - i - (left - right)) * 10, 10, 180);
    return;
  }
  // Pins per side, rounded up. With 49 pins k is 13, and the sides take 13, 13, 13 and 10; the i <
  // n tests end the last side early.
  const int k = (n + 3) / 4;
  std::size_t longest = 0;
  for (const auto& p : pins) longest = std::max(longest, display_length(p.name.empty() ? p.number : p.name));
  // The half size covers the spread of the pins, a margin and the longest label, so that labels
  // clear the corners. With k 13 and labels of 4 characters it is 60 + 10 + 20 + 8 = 98, rounded
  // up to 100.
  const int half = std::max((k / 2) * 10 + 10, round_up10((k / 2) * 10.0 + 10 + longest * 5 + 8));
  out.rect(-half, -half, half, half);
  // i runs on through the four loops, so the numbering goes anticlockwise: down the left, along
  // the bottom, up the right and back along the top. An even k is not symmetric about zero, and
  // the extra step on the right and top evens that out: with k 10 the left runs from -50 to 40 and
  // the right from 40 to -50, so the pins face each other.
  int i = 0;
  for (int j = 0; j < k && i < n; ++j, ++i) out.pin(pins[i], -half - 10, (j - k / 2) * 10, 10, 0);
  for (int j = 0; j < k && i < n; ++j, ++i) out.pin(pins[i], (j - k / 2) * 10, half + 10, 10, 90);
  for (int j = 0; j < k && i < n; ++j, ++i) out.pin(pins[i], half + 10, (k / 2 - j - (k % 2 ? 0 : 1)) * 10, 10, 180);
  for (int j = 0; j < k && i < n; ++j, ++i) out.pin(pins[i], (k / 2 - j - (k % 2 ? 0 : 1)) * 10, -half - 10, 10, 270);
}

// A triangle with its back at x = -10 and its tip at x = 15, centred on dy. The input pins end at
// the back and the output pin, 15 long from x = 30, ends at the tip. As y points down, the minus
// input is the upper one.
void opamp(Ndjson& out, double dy, const SymPin& minus, const SymPin& plus, const SymPin& output) {
  out.poly({-10, dy - 15, -10, dy + 15, 15, dy, -10, dy - 15});
  out.pin(minus, -20, dy - 10, 10, 0);
  out.pin(plus, -20, dy + 10, 10, 0);
  out.pin(output, 30, dy, 15, 180);
}

}  // namespace

std::string designator_of(const PartRow& part, const Package& p) {
  const std::string c = upper(part.category), s = upper(part.subcategory);
  // The order of these tests is part of the result. A network is looked for before RESISTOR and a
  // ferrite before INDUCTOR, because the wider category would otherwise claim them.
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
  // Reached only when no category matched; the shape of the package then still marks a header as a
  // connector.
  if (p.family == Family::header) return "J?";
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
  // The fixed id a0 cannot clash, as the counter gives its first id the number 1.
  out.line(Json::array({"ATTR", "a0", "", "Supplier Part", "C" + std::to_string(part.lcsc)}));
  auto pins = named_pins(part, p);
  // Two-pin parts show no pin names: "~" is KiCad's empty name.
  if (p.pins == 2 || has(c, "CRYSTAL"))
    for (auto& pin : pins) pin.name = "~";
  // Connects a body that reaches from -body to body in y: pin 1 at the top, pin 2 at the bottom,
  // both ending on its edge.
  auto two_pin_vertical = [&](double body) {
    out.pin(pins[0], 0, -body - 10, 10, 270);
    out.pin(pins[1], 0, body + 10, 10, 90);
  };

  // Op-amps as KiCad draws them: only the inputs' + and - are named; the
  // middle stays free for the value.
  if (dual_amp) {
    SymPin out_a{"1", "~"}, minus_a{"2", "-"}, plus_a{"3", "+"}, vneg{"4", "~"}, plus_b{"5", "+"}, minus_b{"6", "-"},
        out_b{"7", "~"}, vpos{"8", "~"};
    opamp(out, -30, minus_a, plus_a, out_a);
    opamp(out, 30, minus_b, plus_b, out_b);
    // The supply pins are 11 long because they meet the slanted sides. At x = 0 a side has come in
    // by 6 of its 15 units, so the upper triangle's edge is at -45 + 6 = -39, which is -50 + 11.
    out.pin(vpos, 0, -50, 11, 270);
    out.pin(vneg, 0, 50, 11, 90);
  } else if (has(c, "AMPLIFIER") && p.pins == 5) {
    SymPin o{"1", "~"}, vn{"2", "~"}, plus{"3", "+"}, minus{"4", "-"}, vp{"5", "~"};
    opamp(out, 20, minus, plus, o);
    out.pin(vp, 0, 0, 11, 270);
    out.pin(vn, 0, 40, 11, 90);
  } else if (p.pins == 2 && has(c, "CAPACITOR")) {
    out.poly({-8, -2, 8, -2});
    out.poly({-8, 2, 8, 2});
    if (has(s, "ELECTROLYTIC")) out.poly({-6, -8, -2, -8, -4, -10, -4, -6});
    out.pin(pins[0], 0, -10, 8, 270);
    out.pin(pins[1], 0, 10, 8, 90);
  } else if (p.pins == 2 && has(c, "INDUCTOR") && !has(s, "FERRITE")) {
    // Four bumps as half circles, drawn as polylines.
    std::vector<double> xy;
    // The bumps are centred at y = -15, -5, 5 and 15 with radius 5, so each starts where the last
    // one ended and the coil spans -20 to 20, where the pins meet it. Nine points in steps of 22.5
    // degrees make one bump. Rounding to two decimals also removes the tiny remainder of the
    // cosine at the ends.
    for (int bump = 0; bump < 4; ++bump) {
      const double cy = -15 + bump * 10;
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
    // The two arrows start near the diode and point away from it. Each line returns to its tip to
    // draw the second barb.
    if (has(c, "OPTO")) {
      out.poly({-2, -8, 3, -13, 1, -13, 3, -13, 3, -11});
      out.poly({2, -7, 7, -12, 5, -12, 7, -12, 7, -10});
    }
    out.pin(pins[0], -20, 0, 15, 0);
    out.pin(pins[1], 20, 0, 15, 180);
  } else if (p.pins == 2) {
    // The plain rectangle serves the two-pin parts that no earlier branch took. Ferrites come here
    // as well, since the coil branch excludes them, and get a slash.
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
      // The pin is 16 long to end on the gate line at x = -4; the base pin below is 18 long
      // because its line is at x = -2.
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
    // With three or more pins the crystal itself lies between pins 1 and 3. The loop below labels
    // the others GND and puts them underneath; in a four-pin part these are pins 2 and 4.
    out.pin(pins[p.pins >= 3 ? 2 : 1], 20, 0, 14, 180);
    for (int i = 0; i < p.pins; ++i) {
      if (i == 0 || i == (p.pins >= 3 ? 2 : 1)) continue;
      out.pin(SymPin{pins[i].number, "GND"}, (i == 1 ? -10 : 10), 20, 10, 90);
    }
  } else if (p.family == Family::header) {
    // Pins are numbered along each row before the next one starts, so with two columns pin 3 opens
    // the second row on the left. cols is a divisor and must not be zero.
    const int rows = p.rows, cols = p.cols;
    out.rect(cols > 1 ? -10 : -5, -5, cols > 1 ? 10 : 5, rows * 10 - 5);
    for (int i = 0; i < p.pins; ++i) {
      const int row = i / cols, col = i % cols;
      SymPin pin{std::to_string(i + 1), "Pin_" + std::to_string(i + 1)};
      // A single column has a narrower box, with its edge at -5 instead of -10, so its pins are 15
      // long to reach it from the same x.
      if (col == 0) out.pin(pin, -20, row * 10, cols > 1 ? 10 : 15, 0);
      else out.pin(pin, 20, row * 10, 10, 180);
    }
  } else {
    ic_box(out, pins);
  }
  return out.text();
}

}  // namespace qm::sim::part
