// Part numbers, packages, descriptions and spec values by kind of part: a
// function per family, each drawing in the order the libraries of a seed
// depend on.
#include "tools/gen-library/part_kinds.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tools/gen-library/value_codes.h"

namespace qm::gen {
namespace {

// ---------------------------------------------------------------- parts

Spec numeric(std::string key, double v, const char* unit, std::string text) {
  // A single value is stored as its number and as both ends of its range, so a range test treats
  // it as a range of zero width.
  return Spec{std::move(key), std::move(text), v, v, v, unit};
}
// The number of a range is its low end: 1.8 to 5.5 V is stored with number 1.8, minimum 1.8 and
// maximum 5.5. The text joins both ends with "~".
Spec range(std::string key, double lo, double hi, const char* unit) {
  std::string text = si(lo, unit) + "~" + si(hi, unit);
  return Spec{std::move(key), std::move(text), lo, lo, hi, unit};
}
// A text-only value has no number, no range and no unit. The counts in this file, such as channels
// or pins, are stored this way too.
Spec enum_spec(std::string key, std::string text) { return Spec{std::move(key), std::move(text), {}, {}, {}, nullptr}; }

}  // namespace

// Matches the exact package names that the families below use, so a renamed or added package must
// be entered here as well or it gets the default of 2.
int pins_of(const std::string& package) {
  if (package == "0402" || package == "0603" || package == "0805" || package == "1206" || package == "SOD-123" ||
      package == "SMA(DO-214AC)")
    return 2;
  if (package == "SOT-23-3") return 3;
  if (package == "SOT-23-5") return 5;
  if (package == "SOIC-8") return 8;
  // The 32 leads plus the exposed pad, which is soldered too.
  if (package == "QFN-32-EP(5x5)") return 33;
  if (package == "TQFP-32(7x7)") return 32;
  if (package == "USB-C-SMD-16P") return 16;
  if (package == "SW-SMD-6x6mm" || package == "SMD3225-4P") return 4;
  // The prefix is six characters long and atoi stops at the first character that is not a digit,
  // so "HDR-1x10-2.54mm" gives 10.
  if (package.rfind("HDR-1x", 0) == 0) return std::atoi(package.c_str() + 6);
  // Covers the electrolytic can sizes, and also the "" and "-" that stand for no named package.
  return 2;
}

namespace {

// Weights are relative and need not add up to 100. With 0.1, 30, 25 and 15 the total is 70.1; a
// draw of 0.5 starts at 35.05, drops to 34.95 and 4.95, then goes below zero on the third choice.
std::string pick_package(Rng& rng, std::initializer_list<std::pair<const char*, double>> choices) {
  double total = 0;
  for (const auto& c : choices) total += c.second;
  double x = rng.unit() * total;
  for (const auto& c : choices) {
    if ((x -= c.second) < 0) return c.first;
  }
  // Reached only if rounding leaves a remainder after the last weight has been taken off.
  return choices.begin()->first;
}

// One row of a family table: a real-looking part number stem tied to the one package and the maker
// that belong to it.
struct Family {
  const char* base;
  // Read only by fill_amplifier; the other families get the channel count elsewhere or do not
  // record it.
  int channels;
  const char* pkg;
  // Ordering code that closes the part number; empty where the base is already complete.
  const char* suffix;
  std::size_t maker;  // index into the kind's leaders
};

// The maker of a part number from a family: mostly the family's own maker
// (index into the kind's leaders; out of range means a smaller maker),
// otherwise the second source that was drawn.
std::string family_maker(Rng& rng, Kind kind, std::size_t index, const std::string& drawn) {
  const auto& L = leaders(kind);
  // An index past the end skips the chance as well, so such a family takes no number from the
  // stream here.
  if (index < L.size() && rng.chance(0.65)) return std::string(L[index]);
  return drawn;
}

// A part drawn from a family: its package, its part number (the family's
// base, then `infix`, then its suffix) and its maker as family_maker draws it.
void from_family(Rng& rng, Kind kind, const Family& f, std::string& pkg, PartRow& p, std::string& maker,
                 const std::string& infix = "") {
  pkg = f.pkg;
  p.mfr = std::string(f.base) + infix + f.suffix;
  // The maker that came in serves as the second source and is then overwritten with the result, so
  // the caller must look up the maker's id only after this.
  maker = family_maker(rng, kind, f.maker, maker);
}

// ---------------------------------------------------------------- families

void fill_chip_resistor(Rng& rng, Kind kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  pkg = pick_package(rng, {{"0402", 35}, {"0603", 35}, {"0805", 20}, {"1206", 10}});
  const bool sense = kind == Kind::current_sense;
  // Sense resistors take their values from the lower decades and skip the chance for a zero-ohm
  // part, so the two kinds use the stream differently.
  const double ohms = sense ? preferred_value(rng, kE12, -3, -1) : (rng.chance(0.02) ? 0.0 : preferred_value(rng, kE24, 0, 6));
  // Repeated entries act as weights: ±1% comes up three times in seven, ±5% twice, the other two
  // once each. Sense resistors take no draw.
  const std::string tol = sense ? "±1%" : std::vector<std::string>{"±1%", "±1%", "±1%", "±5%", "±5%", "±0.5%", "±0.1%"}[rng.below(7)];
  // The power follows from the package. The fraction on the next line repeats the same choices and
  // must stay in step: 0402 is 0.0625 W here and 1/16W there.
  const double watts = pkg == "0402" ? 0.0625 : pkg == "0603" ? 0.1 : pkg == "0805" ? 0.125 : 0.25;
  const char* frac = pkg == "0402" ? "1/16W" : pkg == "0603" ? "1/10W" : pkg == "0805" ? "1/8W" : "1/4W";
  const std::string r = si(ohms, "Ω");
  const std::string w = si(watts, "W");
  // The part number follows the scheme of the maker drawn, compared by its exact name, and any
  // other maker gets the generic form. A ±1% 0603 of 5.1 ohms from YAGEO becomes
  // "RC0603FR-075R1L".
  if (maker == "YAGEO") {
    p.mfr = "RC" + pkg + (tol == "±1%" ? "FR" : "JR") + "-07" + r_code(ohms) + "L";
  } else if (maker == "UNI-ROYAL(Uniroyal Elec)") {
    p.mfr = pkg + "WG" + (tol == "±1%" ? "F" : "J") + eia3(ohms) + "TCE";
  } else {
    p.mfr = std::string(sense ? "CS" : "RS") + pkg + "-" + r_code(ohms) + (tol == "±1%" ? "F" : "J");
  }
  desc = r + " " + tol + " " + w + " " + pkg + (sense ? " Current Sense Resistor" : " Thick Film Resistor");
  p.specs.push_back(numeric("Resistance", ohms, "Ω", r));
  p.specs.push_back(enum_spec("Tolerance", tol));
  // Older entries give the power as a fraction only.
  if (rng.chance(0.35)) p.specs.push_back(enum_spec("Power(Watts)", frac));
  else p.specs.push_back(numeric("Power(Watts)", watts, "W", w));
  p.specs.push_back(enum_spec("Type", sense ? "Metal Alloy" : "Thick Film Resistors"));
  // Gives 0.0004 to 0.0044, with 0.03 added for sense resistors. These are small enough that
  // draw_price's four decimals leave only coarse steps.
  price = 0.0004 + 0.004 * rng.unit() + (sense ? 0.03 : 0);
}


void fill_tht_resistor(Rng& rng, Kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  // Both forms mean that no package is named. pins_of answers 2 for either, which fits a part with
  // two leads.
  pkg = rng.chance(0.6) ? "-" : "";
  const double ohms = preferred_value(rng, kE24, 0, 6);
  const std::string r = si(ohms, "Ω");
  p.mfr = "MFR-25FBF52-" + r_code(ohms);
  desc = r + " ±1% 1/4W Metal Film Resistor Through Hole";
  p.specs.push_back(numeric("Resistance", ohms, "Ω", r));
  p.specs.push_back(enum_spec("Tolerance", "±1%"));
  // The text is written by hand, so it must be changed together with the number beside it.
  p.specs.push_back(numeric("Power(Watts)", 0.25, "W", "250mW"));
  price = 0.003 + 0.01 * rng.unit();
}


void fill_resistor_array(Rng& rng, Kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  pkg = "0603";
  // Arrays use the coarser E12 series and a narrower span of decades than the single resistors.
  const double ohms = preferred_value(rng, kE12, 1, 5);
  const std::string r = si(ohms, "Ω");
  p.mfr = "4D03WGJ0" + eia3(ohms) + "T5E";
  desc = "4 Resistors " + r + " ±5% 0603x4 Resistor Network";
  p.specs.push_back(numeric("Resistance", ohms, "Ω", r));
  p.specs.push_back(enum_spec("Number of Resistors", "4"));
  price = 0.002 + 0.005 * rng.unit();
}


void fill_mlcc(Rng& rng, Kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  pkg = pick_package(rng, {{"0402", 40}, {"0603", 35}, {"0805", 20}, {"1206", 5}});
  const double farads = preferred_value(rng, kE12, -12, -5);
  const std::string c = si(farads, "F");
  // 50 V is listed twice, so it comes up twice in seven draws and each other rating once.
  const double volts = rng.pick(std::vector<double>{6.3, 10, 16, 25, 50, 50, 100});
  const std::string v = si(volts, "V");
  // Below 1 nF the part is C0G with ±5% and takes no draw for either. The limit must be the same
  // here and in the tolerance on the next line, or the two would contradict each other.
  const std::string dielectric = farads < 1e-9 ? "C0G" : rng.pick(std::vector<std::string>{"X7R", "X7R", "X5R", "Y5V"});
  const std::string tol = farads < 1e-9 ? "±5%" : rng.chance(0.6) ? "±10%" : "±20%";
  // The code counts in picofarads while the value is in farads, so 100 nF is passed as 100000.
  const std::string pf = value_code(farads * 1e12);
  if (maker == "Samsung Electro-Mechanics") {
    // The maker's own size code for each package; the last one stands for 1206, so a new size in
    // the weights above needs its own case here and in the next branch.
    const char* size = pkg == "0402" ? "05" : pkg == "0603" ? "10" : pkg == "0805" ? "21" : "31";
    p.mfr = "CL" + std::string(size) + (dielectric == "C0G" ? "C" : dielectric == "X5R" ? "A" : "B") + pf +
            (tol == "±5%" ? "J" : tol == "±10%" ? "K" : "M") + "B5NNNC";
  } else if (maker == "Murata Electronics") {
    const char* size = pkg == "0402" ? "155" : pkg == "0603" ? "188" : pkg == "0805" ? "21B" : "31M";
    p.mfr = "GRM" + std::string(size) + (dielectric == "C0G" ? "5C" : "R7") + "1H" + pf + "KA88D";
  } else {
    p.mfr = "CC" + pkg + (tol == "±10%" ? "K" : "M") + "R" + dielectric.substr(0, 3) + "BB" + pf;
  }
  desc = c + " " + v + " " + dielectric + " " + tol + " " + pkg + " Multilayer Ceramic Capacitor";
  p.specs.push_back(numeric("Capacitance", farads, "F", c));
  p.specs.push_back(numeric("Voltage Rated", volts, "V", v));
  p.specs.push_back(enum_spec("Temperature Coefficient", dielectric));
  p.specs.push_back(enum_spec("Tolerance", tol));
  // Above 1 µF the random part is five times as large, so the top price rises from 0.0106 to
  // 0.0506.
  price = 0.0006 + 0.01 * rng.unit() * (farads > 1e-6 ? 5 : 1);
}


void fill_electrolytic(Rng& rng, Kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  // The can size is the package name. pins_of has no entry for it and its default of 2 applies.
  pkg = rng.chance(0.7) ? "SMD,D6.3xL5.4mm" : "SMD,D8xL10.5mm";
  const double farads = preferred_value(rng, kE12, -6, -4);
  const double volts = rng.pick(std::vector<double>{6.3, 10, 16, 25, 35, 50});
  const std::string c = si(farads, "F"), v = si(volts, "V");
  // The code is built from microfarads, so 47 µF is passed as 47. The cast drops decimals: 6.3 V
  // appears as 6 in the part number, while the spec keeps 6.3.
  p.mfr = "VE-" + eia3(farads * 1e6) + "M1" + std::to_string(static_cast<int>(volts)) + "TR";
  desc = c + " " + v + " ±20% " + pkg + " Aluminum Electrolytic Capacitor";
  p.specs.push_back(numeric("Capacitance", farads, "F", c));
  p.specs.push_back(numeric("Voltage Rated", volts, "V", v));
  // The upper end is 105 or 85 with equal chance. As with each range, the stored number is the low
  // end, here -40.
  p.specs.push_back(range("Operating Temperature", -40, rng.chance(0.5) ? 105 : 85, "℃"));
  price = 0.02 + 0.1 * rng.unit();
}


void fill_inductor(Rng& rng, Kind kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  // For power inductors 0402 has a weight of 0.1 out of 70.1, about one part in 700; for ferrite
  // beads it has 30 out of 100.
  pkg = pick_package(rng, {{"0402", kind == Kind::ferrite_bead ? 30 : 0.1}, {"0603", 30}, {"0805", 25}, {"1206", 15}});
  if (kind == Kind::power_inductor) {
    const double h = preferred_value(rng, kE12, -7, -4);
    // Gives 0.3 to 3.3 A. The text and the stored number both use the value rounded to a tenth, so
    // they agree.
    const double amps = 0.3 + 3 * rng.unit();
    const std::string l = si(h, "H"), a = si(std::round(amps * 10) / 10, "A");
    // The value goes in as microhenries, so 4.7 µH is passed as 4.7.
    p.mfr = "SWPA" + pkg + "S" + value_code(h * 1e6) + "MT";
    desc = l + " ±20% " + a + " " + pkg + " Power Inductor";
    p.specs.push_back(numeric("Inductance", h, "H", l));
    p.specs.push_back(numeric("Rated Current", std::round(amps * 10) / 10, "A", a));
  } else {
    const double ohms = rng.pick(std::vector<double>{30, 60, 120, 220, 600, 1000});
    const std::string z = si(ohms, "Ω");
    p.mfr = "GZ" + pkg + "D" + eia3(ohms) + "TF";
    desc = z + "@100MHz " + pkg + " Ferrite Bead";
    // The test frequency appears only in the text; the number holds the ohms alone, so beads can
    // be compared by impedance.
    p.specs.push_back(numeric("Impedance @ Frequency", ohms, "Ω", z + "@100MHz"));
  }
  price = 0.005 + 0.05 * rng.unit();
}


void fill_diode(Rng& rng, Kind kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  // Each part number comes in the package its maker sells it in.
  static const std::vector<Family> schottky = {
      {"SS14", 1, "SMA(DO-214AC)", "", 0}, {"SS34", 1, "SMA(DO-214AC)", "", 0}, {"SS54", 1, "SMA(DO-214AC)", "", 0},
      {"B5819W", 1, "SOD-123", "", 0},     {"1N5819HW", 1, "SOD-123", "-7-F", 3}, {"BAT54", 1, "SOT-23-3", "LT1G", 1},
      {"BAT54C", 2, "SOT-23-3", "-7-F", 3}};
  static const std::vector<Family> switching = {
      {"1N4148W", 1, "SOD-123", "-7-F", 3}, {"BAV99", 2, "SOT-23-3", ",215", 0}, {"BAS16", 1, "SOT-23-3", ",215", 0},
      {"BAW56", 2, "SOT-23-3", "LT1G", 1}};
  // Drawn before the part is chosen, for each of the four kinds. Moving it would change what a
  // seed produces from this point on.
  const double volts = kind == Kind::zener ? preferred_value(rng, kE24, 0, 1)
                                           : rng.pick(std::vector<double>{20, 30, 40, 60, 100});
  const std::string v = si(volts, "V");
  if (kind == Kind::schottky || kind == Kind::switching_diode) {
    // The reference points into a static table, so it stays valid after the pick.
    const Family& f = rng.pick(kind == Kind::schottky ? schottky : switching);
    from_family(rng, kind, f, pkg, p, maker);
  } else if (kind == Kind::zener) {
    pkg = rng.chance(0.6) ? "SOD-123" : "SOT-23-3";
    std::string code = r_code(volts);  // "5V1", "12V"
    // Zener codes put a V where resistor codes put an R, so 5R1 becomes 5V1.
    std::replace(code.begin(), code.end(), 'R', 'V');
    // A whole voltage ends in the letter, and the part number leaves it out: 12R turns into 12V
    // and then 12, giving "BZT52C12-7-F", while 5.1 V gives "BZT52C5V1-7-F".
    if (code.back() == 'V') code.pop_back();
    p.mfr = (pkg == "SOD-123" ? "BZT52C" : "BZX84C") + code + (pkg == "SOD-123" ? "-7-F" : "LT1G");
  } else {
    pkg = rng.chance(0.6) ? "SMA(DO-214AC)" : "SOD-123";
    // The voltages here are whole numbers, so the cast loses nothing: 30 V gives "PESD30V0S1BA" or
    // "SMAJ30A", depending on the package.
    p.mfr = pkg == "SOD-123" ? "PESD" + std::to_string(static_cast<int>(volts)) + "V0S1BA"
                             : "SMAJ" + std::to_string(static_cast<int>(volts)) + "A";
  }
  const char* what = kind == Kind::schottky ? "Schottky Diode" : kind == Kind::switching_diode ? "Switching Diode"
                     : kind == Kind::zener ? "Zener Diode" : "TVS Diode";
  desc = v + " " + pkg + " " + what;
  // The key differs because a zener is chosen by its nominal voltage and the others by the reverse
  // voltage they withstand.
  p.specs.push_back(numeric(kind == Kind::zener ? "Zener Voltage(Nom)" : "Reverse Voltage (Vr)", volts, "V", v));
  if (kind == Kind::schottky) {
    // Gives 0.30 to 0.55 V in steps of a hundredth. Only Schottky diodes take this draw.
    const double vf = std::round((0.3 + 0.25 * rng.unit()) * 100) / 100;
    p.specs.push_back(numeric("Forward Voltage (Vf@If)", vf, "V", si(vf, "V")));
  }
  price = 0.005 + 0.04 * rng.unit();
}


void fill_mosfet(Rng& rng, Kind kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  static const std::vector<Family> n_parts = {{"AO3400A", 1, "SOT-23-3", "", 0}, {"SI2302CDS", 1, "SOT-23-3", "-T1-GE3", 4},
                                              {"2N7002", 1, "SOT-23-3", ",215", 2},  {"BSS138", 1, "SOT-23-3", "LT1G", 3},
                                              {"AO3416", 1, "SOT-23-3", "", 0},      {"AO4406A", 1, "SOIC-8", "", 0}};
  static const std::vector<Family> p_parts = {{"AO3401A", 1, "SOT-23-3", "", 0}, {"SI2301CDS", 1, "SOT-23-3", "-T1-GE3", 4},
                                              {"BSS84", 1, "SOT-23-3", ",215", 2},   {"AO4407A", 1, "SOIC-8", "", 0}};
  static const std::vector<Family> duals = {{"AO4606", 2, "SOIC-8", "", 0}, {"AO4882", 2, "SOIC-8", "", 0},
                                            {"IRF7313TRPBF", 2, "SOIC-8", "", 1}, {"SI4925DDY", 2, "SOIC-8", "-T1-GE3", 4}};
  const bool dual = rng.chance(0.15);
  // Drawn for dual parts as well, where it does not affect which table is used and only selects
  // the wording of the type.
  const bool n = rng.chance(0.6);
  // All three tables are static vectors of the same type, so the expression yields a reference to
  // a table and not a copy.
  const Family& f = rng.pick(dual ? duals : n ? n_parts : p_parts);
  from_family(rng, kind, f, pkg, p, maker);
  const double vds = rng.pick(std::vector<double>{20, 30, 30, 50, 60, 100});
  // Gives 0.2 to 6.2 A, rounded to a tenth before it is used in both the description and the spec.
  const double id = std::round((0.2 + 6 * rng.unit()) * 10) / 10;
  const std::string type = dual ? (n ? "2 N-Channel" : "N+P Channel") : n ? "N-Channel" : "P-Channel";
  desc = si(vds, "V") + " " + si(id, "A") + " " + type + " MOSFET " + pkg;
  p.specs.push_back(enum_spec("Type", type));
  p.specs.push_back(numeric("Drain Source Voltage (Vdss)", vds, "V", si(vds, "V")));
  p.specs.push_back(numeric("Continuous Drain Current (Id)", id, "A", si(id, "A")));
  // Taken from the draw and not from the family row, so a part with two channels must be listed in
  // the dual table only.
  p.specs.push_back(enum_spec("Number of Channels", dual ? "2" : "1"));
  price = 0.01 + 0.1 * rng.unit();
}


void fill_bjt(Rng& rng, Kind kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  static const std::vector<Family> npn = {{"MMBT3904", 1, "SOT-23-3", "LT1G", 1}, {"MMBT2222A", 1, "SOT-23-3", "LT1G", 1},
                                          {"BC847B", 1, "SOT-23-3", ",215", 0},   {"S8050", 1, "SOT-23-3", "", 3}};
  static const std::vector<Family> pnp = {{"MMBT3906", 1, "SOT-23-3", "LT1G", 1}, {"BC857B", 1, "SOT-23-3", ",215", 0},
                                          {"S8550", 1, "SOT-23-3", "", 3}};
  const bool n = rng.chance(0.6);
  const Family& f = rng.pick(n ? npn : pnp);
  // Sets package, part number and maker together, so it has to come before the description, which
  // needs the package.
  from_family(rng, kind, f, pkg, p, maker);
  // The voltage and current are the same for each transistor; the polarity is what varies. The 40
  // V here must match the spec below.
  desc = std::string(n ? "NPN" : "PNP") + " 40V 200mA Bipolar Transistor " + pkg;
  p.specs.push_back(enum_spec("Transistor Type", n ? "NPN" : "PNP"));
  p.specs.push_back(numeric("Collector-Emitter Breakdown Voltage (Vceo)", 40, "V", "40V"));
  price = 0.005 + 0.03 * rng.unit();
}


void fill_amplifier(Rng& rng, Kind kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  static const std::vector<Family> opamps = {
      {"LM358", 2, "SOIC-8", "DR", 0},     {"TLV9002", 2, "SOIC-8", "IDR", 0},  {"LMV321", 1, "SOT-23-5", "IDBVR", 0},
      {"OPA2333", 2, "SOIC-8", "AIDR", 0}, {"MCP6002", 2, "SOIC-8", "-I/SN", 2}, {"MCP6001", 1, "SOT-23-5", "T-I/OT", 2},
      {"LM2904", 2, "SOIC-8", "DT", 1},    {"TSV912", 2, "SOIC-8", "IDT", 1},    {"AD8605", 1, "SOT-23-5", "ARTZ-REEL7", 3},
      {"LMV358", 2, "SOIC-8", "IDR", 0},   {"SGM8522", 2, "SOIC-8", "XS8G/TR", 5}, {"TP2582", 2, "SOIC-8", "-SR", 4}};
  static const std::vector<Family> comps = {
      {"LM393", 2, "SOIC-8", "DR", 0}, {"LMV331", 1, "SOT-23-5", "IDBVR", 0}, {"LM2903", 2, "SOIC-8", "DT", 1},
      {"MCP6541", 1, "SOT-23-5", "T-I/OT", 2}};
  const Family& f = rng.pick(kind == Kind::op_amp ? opamps : comps);
  // In 30% of parts a grade letter goes between base and suffix, so "LM358" and "DR" become
  // "LM358ADR". This chance is drawn before the one for the maker inside the call.
  from_family(rng, kind, f, pkg, p, maker, rng.chance(0.3) ? "A" : "");
  // Comparators have no bandwidth; they take no draw, and the 0 is not stored.
  const double gbw = kind == Kind::op_amp ? rng.pick(std::vector<double>{0.35e6, 0.7e6, 1e6, 1e6, 3e6, 10e6}) : 0;
  const double vmax = rng.pick(std::vector<double>{5.5, 5.5, 16, 36});
  if (kind == Kind::op_amp) {
    desc = std::string(f.channels == 2 ? "Dual" : "Single") + " " + si(gbw, "Hz") + " Operational Amplifier " + pkg;
    p.specs.push_back(numeric("Gain Bandwidth Product (GBP)", gbw, "Hz", si(gbw, "Hz")));
  } else {
    desc = std::string(f.channels == 2 ? "Dual" : "Single") + " Comparator " + pkg;
  }
  // Comes from the family row, as does the word "Dual" or "Single" in the description, so the two
  // agree.
  p.specs.push_back(enum_spec("Number of Channels", std::to_string(f.channels)));
  // The low end follows the high end: parts up to 5.5 V start at 1.8 V, while those up to 16 or 36
  // V start at 3 V.
  p.specs.push_back(range("Supply Voltage", vmax > 6 ? 3 : 1.8, vmax, "V"));
  price = 0.05 + 0.8 * rng.unit();
}


void fill_regulator(Rng& rng, Kind kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  // Drawn for both kinds, although buck converters do not use it. Moving it into the LDO branch
  // would shift the later draws of the stream. 3.3 V comes up three times in seven.
  const double vout = rng.pick(std::vector<double>{1.2, 1.8, 2.5, 3.3, 3.3, 3.3, 5});
  const std::string v = si(vout, "V");
  if (kind == Kind::ldo) {
    static const std::vector<Family> ldos = {
        {"AP2112K-", 1, "SOT-23-5", "TRG1", 2}, {"XC6206P", 1, "SOT-23-3", "2MR", 3}, {"RT9013-", 1, "SOT-23-5", "GB", 4},
        {"TLV755", 1, "SOT-23-5", "PDBVR", 0},  {"MCP1700T-", 1, "SOT-23-3", "02E/TT", 1}, {"ME6211C", 1, "SOT-23-5", "M5G-N", 99}};
    const Family& f = rng.pick(ldos);
    char vcode[8];
    // The voltage in tenths as two digits, so 3.3 V is "33" and gives "AP2112K-33TRG1". It is
    // rounded first because the cast alone would cut a value just below 33 down to 32.
    std::snprintf(vcode, sizeof vcode, "%02d", static_cast<int>(std::round(vout * 10)));
    from_family(rng, kind, f, pkg, p, maker, vcode);
    const double iout = rng.pick(std::vector<double>{0.15, 0.25, 0.3, 0.5, 0.6});
    desc = v + " " + si(iout, "A") + " Low Dropout Linear Regulator " + pkg;
    p.specs.push_back(numeric("Output Voltage", vout, "V", v));
    p.specs.push_back(numeric("Output Current", iout, "A", si(iout, "A")));
    // The input must exceed the output by 0.3 V but never starts below 2 V: 1.2 V would give 1.5
    // and is raised to 2, while 5 V gives 5.3.
    p.specs.push_back(range("Input Voltage", std::max(2.0, vout + 0.3), 6, "V"));
  } else {
    static const std::vector<Family> bucks = {
        {"TPS54331", 1, "SOIC-8", "DR", 0},      {"TPS563200", 1, "SOT-23-5", "DDCR", 0}, {"MP2307DN", 1, "SOIC-8", "-LF-Z", 2},
        {"MP1584EN", 1, "SOIC-8", "-LF-Z", 2},   {"SY8089AAAC", 1, "SOT-23-5", "", 3},    {"RT8059GJ5", 1, "SOT-23-5", "", 1},
        {"TPS62130", 1, "QFN-32-EP(5x5)", "RGTR", 0}};
    const Family& f = rng.pick(bucks);
    from_family(rng, kind, f, pkg, p, maker);
    const double iout = rng.pick(std::vector<double>{1, 2, 3, 3});
    desc = "Step-Down " + si(iout, "A") + " Buck Converter " + pkg;
    p.specs.push_back(numeric("Output Current", iout, "A", si(iout, "A")));
    // Bucks record the input range and output current but no output voltage.
    p.specs.push_back(range("Input Voltage", 4.5, rng.chance(0.5) ? 28 : 17, "V"));
    p.specs.push_back(enum_spec("Topology", "Buck"));
  }
  price = 0.05 + 1.2 * rng.unit();
}


void fill_mcu(Rng& rng, Kind kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  const auto& L = leaders(kind);
  // Has its own row type because a microcontroller also fixes its core, clock and flash size,
  // which must match the part number.
  struct Mcu { const char* base; const char* core; double mhz; const char* pkg; std::size_t maker; int flash_kb; };
  static const std::vector<Mcu> mcus = {
      {"STM32F103C8T6", "ARM Cortex-M3", 72e6, "TQFP-32(7x7)", 0, 64},  {"STM32G031K8U6", "ARM Cortex-M0+", 64e6, "QFN-32-EP(5x5)", 0, 64},
      {"STM32F030K6T6", "ARM Cortex-M0", 48e6, "TQFP-32(7x7)", 0, 32}, {"ATMEGA328P-AU", "AVR", 20e6, "TQFP-32(7x7)", 1, 32},
      {"ATMEGA328P-MU", "AVR", 20e6, "QFN-32-EP(5x5)", 1, 32},         {"ATTINY85-20SU", "AVR", 20e6, "SOIC-8", 1, 8},
      {"PIC12F1840-I/SN", "PIC", 32e6, "SOIC-8", 1, 7},                {"ESP32-C3FH4", "RISC-V", 160e6, "QFN-32-EP(5x5)", 2, 4096},
      {"GD32F130K8U6", "ARM Cortex-M3", 72e6, "QFN-32-EP(5x5)", 3, 64}, {"CH32V003F4P6", "RISC-V", 48e6, "TQFP-32(7x7)", 5, 16}};
  const Mcu& m = rng.pick(mcus);
  pkg = m.pkg;
  // The optional ending is added after the full part number, so it changes neither the package nor
  // the specs.
  p.mfr = std::string(m.base) + (rng.chance(0.3) ? "TR" : "");
  // There is no bounds check here, unlike in family_maker, so each index in the table, up to 5,
  // must exist among the leaders.
  maker = std::string(L[m.maker]);  // microcontrollers have one source
  // Sizes from 1024 KB up are shown in MB, so 4096 becomes "4MB". The division drops any
  // remainder, so larger sizes should be whole megabytes.
  const std::string flash = m.flash_kb >= 1024 ? std::to_string(m.flash_kb / 1024) + "MB" : std::to_string(m.flash_kb) + "KB";
  desc = std::string(m.core) + " " + si(m.mhz, "Hz") + " " + flash + " FLASH Microcontroller " + pkg;
  p.specs.push_back(enum_spec("CPU Core", m.core));
  p.specs.push_back(numeric("CPU Maximum Speed", m.mhz, "Hz", si(m.mhz, "Hz")));
  // Stored in bytes, so 64 KB is 65536; sizes shown in KB and in MB then compare correctly.
  p.specs.push_back(numeric("Program Storage Size", m.flash_kb * 1024.0, "B", flash));
  p.specs.push_back(range("Operating Voltage", 1.8, rng.chance(0.5) ? 3.6 : 5.5, "V"));
  price = 0.2 + 3 * rng.unit();
}


void fill_memory(Rng& rng, Kind kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  // NOR flash stops at the first test and takes no draw for the package.
  pkg = kind == Kind::eeprom && rng.chance(0.3) ? "SOT-23-5" : "SOIC-8";
  // The same index picks the leader, the prefix and the suffix, so the three lists must keep one
  // order. If the second source is used as maker, the part number still follows this index.
  const std::size_t who = rng.below(3);
  maker = family_maker(rng, kind, who, maker);
  std::string size;
  double bits;
  if (kind == Kind::eeprom) {
    const int kbit = rng.pick(std::vector<int>{2, 8, 32, 256});
    // Kilobits are counted as 1024 bits, so 256 Kbit is stored as 262144.
    bits = kbit * 1024.0;
    size = std::to_string(kbit) + "Kbit";
    static const char* prefix[] = {"24LC", "M24C", "CAT24C"};
    static const char* suffix[] = {"-I/SN", "-RMN6TP", "WI-GT3"};
    // One-digit sizes get a leading zero: 2 Kbit gives "24LC02-I/SN", while 256 gives
    // "24LC256-I/SN".
    p.mfr = std::string(prefix[who]) + (kbit < 10 ? "0" : "") + std::to_string(kbit) + suffix[who];
  } else {
    const int mbit = rng.pick(std::vector<int>{4, 16, 64, 128});
    // Megabits are counted as 1024 times 1024 bits, so 16 Mbit is 16777216. EEPROM and flash
    // therefore share one unit for the memory size.
    bits = mbit * 1048576.0;
    size = std::to_string(mbit) + "Mbit";
    static const char* prefix[] = {"W25Q", "GD25Q", "MX25L"};
    static const char* suffix[] = {"JVSSIQ", "CSIG", "06EM1I-12G"};
    p.mfr = std::string(prefix[who]) + (mbit < 10 ? "0" : "") + std::to_string(mbit) + suffix[who];
  }
  desc = size + (kind == Kind::eeprom ? " I2C EEPROM " : " SPI NOR FLASH ") + pkg;
  p.specs.push_back(numeric("Memory Size", bits, "bit", size));
  p.specs.push_back(enum_spec("Interface", kind == Kind::eeprom ? "I2C" : "SPI"));
  price = 0.05 + 0.6 * rng.unit();
}


void fill_interface_ic(Rng& rng, Kind kind, std::string& maker, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  const auto& L = leaders(kind);
  if (kind == Kind::usb_ic) {
    static const std::vector<Family> usb = {{"CH340N", 1, "SOIC-8", "", 0}, {"CH343P", 1, "QFN-32-EP(5x5)", "", 0},
                                            {"CP2102N-A02-GQFN28", 1, "QFN-32-EP(5x5)", "R", 1},
                                            {"FT232RNL", 1, "QFN-32-EP(5x5)", "-REEL", 2}};
    const Family& f = rng.pick(usb);
    pkg = f.pkg;
    p.mfr = std::string(f.base) + f.suffix;
    // These parts have a single source, so the maker comes straight from the leaders with no
    // chance draw. The indexes, up to 2, must exist there.
    maker = std::string(L[f.maker]);
    desc = "USB to UART Bridge " + pkg;
    p.specs.push_back(enum_spec("Protocol", "USB 2.0"));
  } else if (kind == Kind::rs485) {
    static const std::vector<Family> rs485 = {{"SN65HVD72", 1, "SOIC-8", "DR", 0}, {"MAX485ESA", 1, "SOIC-8", "+T", 2},
                                              {"ADM3485ARZ", 1, "SOIC-8", "-REEL7", 1}, {"SP3485EN", 1, "SOIC-8", "-L/TR", 99}};
    const Family& f = rng.pick(rs485);
    // May keep the maker that was drawn, so here, unlike for the USB parts, the part number and
    // the usual maker can differ.
    from_family(rng, kind, f, pkg, p, maker);
    desc = "Half Duplex RS-485 Transceiver " + pkg;
    p.specs.push_back(range("Supply Voltage", 3, 5.5, "V"));
  } else {
    static const std::vector<std::pair<std::string, std::string>> gates = {
        {"74LVC1G00", "NAND"}, {"74LVC1G08", "AND"}, {"74LVC1G14", "Inverter"}, {"74LVC1G32", "OR"}, {"74LVC1G04", "Inverter"}};
    const auto& [base, g] = rng.pick(gates);
    const bool dual = rng.chance(0.2);
    pkg = dual ? "SOIC-8" : "SOT-23-5";
    // Starts from one of the first two leaders. It must come before the part number, whose form
    // depends on the maker finally chosen.
    maker = family_maker(rng, kind, rng.below(2), maker);
    // "74LVC1G" is seven characters long, so the rest is the function number: "74LVC1G08" becomes
    // "74LVC2G08" when dual.
    const std::string part = dual ? "74LVC2G" + base.substr(7) : base;
    // Compares the exact maker name. A single AND gate is "SN74LVC1G08DBVR" from Texas Instruments
    // and "74LVC1G08GW,125" from anyone else.
    p.mfr = maker == "Texas Instruments" ? "SN" + part + (dual ? "DCTR" : "DBVR") : part + (dual ? "DP,125" : "GW,125");
    desc = std::string(dual ? "Dual " : "Single ") + g + " Gate " + pkg;
    p.specs.push_back(enum_spec("Logic Type", g));
    p.specs.push_back(enum_spec("Number of Channels", dual ? "2" : "1"));
  }
  price = 0.05 + 0.9 * rng.unit();
}


void fill_led(Rng& rng, Kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  pkg = pick_package(rng, {{"0402", 20}, {"0603", 50}, {"0805", 30}});
  static const std::vector<std::pair<std::string, double>> colours = {
      {"Red", 2.0}, {"Green", 3.0}, {"Blue", 3.0}, {"Yellow", 2.1}, {"White", 3.1}, {"Orange", 2.0}};
  // Each colour brings its typical forward voltage. The text-only form below spreads it from 0.2 V
  // under to 0.4 V over, so red at 2.0 V becomes 1.8 to 2.4 V with no number stored.
  const auto& [colour, vf] = rng.pick(colours);
  p.mfr = "KT-" + pkg + (colour == "Red" ? "R" : colour == "Green" ? "G" : colour == "Blue" ? "B" : colour == "White" ? "W" : "Y");
  desc = colour + " " + pkg + " LED Indication";
  p.specs.push_back(enum_spec("Emitted Color", colour));
  // Forward voltage is often given only as a text range.
  if (rng.chance(0.45)) p.specs.push_back(enum_spec("Forward Voltage", si(vf - 0.2, "V") + "~" + si(vf + 0.4, "V")));
  else p.specs.push_back(numeric("Forward Voltage", vf, "V", si(vf, "V")));
  price = 0.003 + 0.02 * rng.unit();
}


void fill_pin_header(Rng& rng, Kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  // Gives 2 to 10 pins.
  const int pins = 2 + static_cast<int>(rng.below(9));
  // The count must follow "HDR-1x" directly, since pins_of reads it back from there to get the
  // number of joints.
  pkg = "HDR-1x" + std::to_string(pins) + "-2.54mm";
  char mpn[32];
  // The count is padded to two digits, so 4 pins give "PZ254V-11-04P"; at 13 characters it fits
  // the buffer easily.
  std::snprintf(mpn, sizeof mpn, "PZ254V-11-%02dP", pins);
  p.mfr = mpn;
  desc = "1x" + std::to_string(pins) + "P 2.54mm Straight Through Hole Pin Header";
  p.specs.push_back(enum_spec("Number of Pins", std::to_string(pins)));
  p.specs.push_back(enum_spec("Pitch", "2.54mm"));
  // The random part grows with the pin count: at most 0.03 for 2 pins and 0.11 for 10.
  price = 0.01 + 0.01 * pins * rng.unit();
}


void fill_usb_connector(Rng& rng, Kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  // The contact count is also written in the description and the spec below, and pins_of returns
  // 16 for this name; all of them must change together.
  pkg = "USB-C-SMD-16P";
  p.mfr = rng.pick(std::vector<std::string>{"TYPE-C-31-M-12", "U262-161N-4BVC11", "USB4105-GF-A"});
  desc = "USB Type-C 16P Receptacle SMD";
  p.specs.push_back(enum_spec("Number of Contacts", "16"));
  price = 0.05 + 0.3 * rng.unit();
}


void fill_crystal(Rng& rng, Kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  pkg = "SMD3225-4P";
  const double hz = rng.pick(std::vector<double>{8e6, 12e6, 16e6, 24e6, 25e6, 32.768e3});
  const double cl = rng.pick(std::vector<double>{12e-12, 20e-12});
  // The frequency goes in as whole kilohertz: 8 MHz gives 8000, and 32.768 kHz is cut to 32. The
  // spec below keeps the exact value.
  p.mfr = "X3225" + std::to_string(static_cast<long>(hz / 1000)) + "KSB4SI";
  desc = si(hz, "Hz") + " ±20ppm " + si(cl, "F") + " Crystal " + pkg;
  p.specs.push_back(numeric("Frequency", hz, "Hz", si(hz, "Hz")));
  // Stored in farads, the unit the other capacitances use, so 12 pF is 12e-12.
  p.specs.push_back(numeric("Load Capacitance", cl, "F", si(cl, "F")));
  price = 0.05 + 0.2 * rng.unit();
}


void fill_tactile(Rng& rng, Kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  pkg = "SW-SMD-6x6mm";
  const double force = rng.pick(std::vector<double>{1.6, 2.5, 2.6});
  // The part number is fixed, so many rows share it; code that uses this data cannot treat part
  // numbers as unique.
  p.mfr = "TS-1187A-B-A-B";
  desc = "6x6mm SMD Tactile Switch 260gf";
  p.specs.push_back(numeric("Operating Force", force, "N", si(force, "N")));
  price = 0.01 + 0.05 * rng.unit();
}


void fill_dev_board(Rng& rng, Kind, std::string&, PartRow& p, std::string& pkg, std::string& desc, double& price) {
  // A board has no package and gets no specs at all, so rows with an empty spec list do occur.
  pkg = "-";
  p.mfr = rng.pick(std::vector<std::string>{"ESP32-DEVKITC-32E", "RASPBERRY PI PICO", "ARDUINO NANO EVERY"});
  // Reads the part number, so it must follow the line that sets it.
  desc = "Development Board " + p.mfr;
  // Gives 4 to 14, the highest base prices of all families, always above the 0.5 that draw_price
  // asks for before it makes a price whole.
  price = 4 + 10 * rng.unit();
}

// The family that draws a kind of part; it sets `pkg` and `desc`, which
// fill_part stores as the part's package and description.
using FamilyFill = void (*)(Rng&, Kind, std::string&, PartRow&, std::string& pkg, std::string& desc, double& price);

// There is no default case, so a compiler that checks switches over enums can report a kind that
// was added without a family.
FamilyFill family_of(Kind kind) {
  switch (kind) {
    case Kind::chip_resistor:
    // Kinds that share a function are told apart inside it by the kind passed along.
    case Kind::current_sense:
      return fill_chip_resistor;
    case Kind::tht_resistor:
      return fill_tht_resistor;
    case Kind::resistor_array:
      return fill_resistor_array;
    case Kind::mlcc:
      return fill_mlcc;
    case Kind::electrolytic:
      return fill_electrolytic;
    case Kind::power_inductor:
    case Kind::ferrite_bead:
      return fill_inductor;
    case Kind::schottky:
    case Kind::switching_diode:
    case Kind::zener:
    case Kind::tvs:
      return fill_diode;
    case Kind::mosfet:
      return fill_mosfet;
    case Kind::bjt:
      return fill_bjt;
    case Kind::op_amp:
    case Kind::comparator:
      return fill_amplifier;
    case Kind::ldo:
    case Kind::dc_dc:
      return fill_regulator;
    case Kind::mcu:
      return fill_mcu;
    case Kind::eeprom:
    case Kind::nor_flash:
      return fill_memory;
    case Kind::usb_ic:
    case Kind::rs485:
    case Kind::logic:
      return fill_interface_ic;
    case Kind::led:
      return fill_led;
    case Kind::pin_header:
      return fill_pin_header;
    case Kind::usb_connector:
      return fill_usb_connector;
    case Kind::crystal:
      return fill_crystal;
    case Kind::tactile:
      return fill_tactile;
    case Kind::dev_board:
      return fill_dev_board;
  }
  // A kind without a family ends here, and fill_part then leaves the row, maker and price as they
  // came in.
  return nullptr;
}

}  // namespace

// The maker goes in as the one drawn for the kind and may come out as another, so callers must use
// the value it has afterwards.
void fill_part(Rng& rng, Kind kind, std::string& maker, PartRow& p, double& price) {
  if (FamilyFill fill = family_of(kind)) {
    std::string pkg, desc;
    fill(rng, kind, maker, p, pkg, desc, price);
    // Always stores a value, even an empty string or "-". A package that is absent altogether
    // arises only later, in draw_missing_package.
    p.package = pkg;
    p.description = desc;
  }
}

}  // namespace qm::gen
