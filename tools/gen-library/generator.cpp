// The sample library generator. One pass in part-number order draws each
// part's kind, maker, value, package, stock and price from a splitmix64
// stream, writes it with its spec values and full-text row inside one
// transaction, then builds the facet catalogue, the indexes and the
// statistics, and finally switches the file to WAL (the application opens
// libraries read-only and cannot switch a rollback-journal file itself).
#include "tools/gen-library/generator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>

#include "app/common/json.h"
#include "tools/gen-library/catalog_data.h"

namespace qm::gen {
namespace {

// ---------------------------------------------------------------- random

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(unit() * static_cast<double>(n)); }
  bool chance(double p) { return unit() < p; }
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

 private:
  std::uint64_t s_;
};

// Draws an index from cumulative weights.
std::size_t draw(Rng& rng, const std::vector<double>& cumulative) {
  const double x = rng.unit() * cumulative.back();
  std::size_t lo = 0, hi = cumulative.size() - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (cumulative[mid] > x) hi = mid; else lo = mid + 1;
  }
  return lo;
}

std::vector<double> zipf(std::size_t n, double s) {
  std::vector<double> c(n);
  double sum = 0;
  for (std::size_t k = 0; k < n; ++k) c[k] = sum += 1.0 / std::pow(static_cast<double>(k + 1), s);
  return c;
}

// ---------------------------------------------------------------- values

// "4.7k", "100", "1M" style: the mantissa with at most three significant
// digits and the SI prefix.
std::string si(double v, const char* unit) {
  static const std::pair<double, const char*> prefixes[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""},
                                                            {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}};
  if (v == 0) return std::string("0") + unit;
  for (const auto& [scale, prefix] : prefixes) {
    if (std::fabs(v) >= scale * 0.9999) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3g", v / scale);
      return std::string(buf) + prefix + unit;
    }
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v / 1e-12);
  return std::string(buf) + "p" + unit;
}

// Resistor codes as makers print them: 10K, 4K7, 100R, 1M.
std::string r_code(double ohms) {
  auto code = [](double v, char sep) {
    char buf[32];
    if (std::fabs(v - std::round(v)) < 1e-9) {
      std::snprintf(buf, sizeof buf, "%.0f%c", v, sep);
    } else {
      const double whole = std::floor(v);
      std::snprintf(buf, sizeof buf, "%.0f%c%.0f", whole, sep, std::round((v - whole) * 10));
    }
    return std::string(buf);
  };
  if (ohms > 0 && ohms < 1) {  // milliohms: R033 for 33 mΩ
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", ohms);
    std::string digits(buf + 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return "R" + digits;
  }
  if (ohms >= 1e6) return code(ohms / 1e6, 'M');
  if (ohms >= 1e3) return code(ohms / 1e3, 'K');
  return code(ohms, 'R');
}

// EIA three-digit code of a value in base units (pF for capacitors, ohms).
std::string eia3(double v) {
  int exp = 0;
  while (v >= 100 && exp < 9) v /= 10, ++exp;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02.0f%d", std::round(v), exp);
  return buf;
}

// The code in a part number: three digits from 10 units on ("104"),
// "4R7" and "R47" below.
std::string value_code(double v) {
  if (v >= 10) return eia3(v);
  std::string code = r_code(v);
  if (code.back() == 'R') code += '0';  // "1R0"
  return code;
}

const std::vector<double> kE12 = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
const std::vector<double> kE24 = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0,
                                  3.3, 3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};

// A preferred value: popular ones (1, 2.2, 4.7 and 10 per decade) more often.
double preferred_value(Rng& rng, const std::vector<double>& series, int lo_decade, int hi_decade) {
  const int decade = lo_decade + static_cast<int>(rng.below(static_cast<std::size_t>(hi_decade - lo_decade + 1)));
  double m = rng.chance(0.45) ? std::vector<double>{1.0, 2.2, 4.7, 1.0}[rng.below(4)] : rng.pick(series);
  return m * std::pow(10.0, decade);
}

// ---------------------------------------------------------------- parts

struct Spec {
  std::string key;
  std::optional<std::string> text;
  std::optional<double> num, min, max;
  const char* unit = nullptr;
};

struct PartRow {
  std::int64_t lcsc = 0;
  std::int64_t category_id = 0;
  std::optional<std::int64_t> manufacturer_id;
  std::string mfr;
  std::optional<std::string> package;
  std::int64_t joints = 0;
  std::string description;
  std::string datasheet;
  std::optional<std::int64_t> stock;
  std::optional<double> unit_price;
  bool price_as_integer = false;
  int basic = 0, preferred = 0, has_cad = 0, has_model = 0;
  std::string source, source_pn;
  std::vector<Spec> specs;
};

Spec numeric(std::string key, double v, const char* unit, std::string text) {
  return Spec{std::move(key), std::move(text), v, v, v, unit};
}
Spec range(std::string key, double lo, double hi, const char* unit) {
  std::string text = si(lo, unit) + "~" + si(hi, unit);
  return Spec{std::move(key), std::move(text), lo, lo, hi, unit};
}
Spec enum_spec(std::string key, std::string text) { return Spec{std::move(key), std::move(text), {}, {}, {}, nullptr}; }

int pins_of(const std::string& package) {
  if (package == "0402" || package == "0603" || package == "0805" || package == "1206" || package == "SOD-123" ||
      package == "SMA(DO-214AC)")
    return 2;
  if (package == "SOT-23-3") return 3;
  if (package == "SOT-23-5") return 5;
  if (package == "SOIC-8") return 8;
  if (package == "QFN-32-EP(5x5)") return 33;
  if (package == "TQFP-32(7x7)") return 32;
  if (package == "USB-C-SMD-16P") return 16;
  if (package == "SW-SMD-6x6mm" || package == "SMD3225-4P") return 4;
  if (package.rfind("HDR-1x", 0) == 0) return std::atoi(package.c_str() + 6);
  return 2;
}

std::string pick_package(Rng& rng, std::initializer_list<std::pair<const char*, double>> choices) {
  double total = 0;
  for (const auto& c : choices) total += c.second;
  double x = rng.unit() * total;
  for (const auto& c : choices) {
    if ((x -= c.second) < 0) return c.first;
  }
  return choices.begin()->first;
}

struct Family {
  const char* base;
  int channels;
  const char* pkg;
  const char* suffix;
  std::size_t maker;  // index into the kind's leaders
};

// The maker of a part number from a family: mostly the family's own maker
// (index into the kind's leaders; out of range means a smaller maker),
// otherwise the second source that was drawn.
std::string family_maker(Rng& rng, Kind kind, std::size_t index, const std::string& drawn) {
  const auto& L = leaders(kind);
  if (index < L.size() && rng.chance(0.65)) return std::string(L[index]);
  return drawn;
}

// Fills mfr, package, description and specs of one part and may change
// `maker` (the manufacturer name drawn for it) to the part number's own
// maker; `price` is set to its base unit price.
void fill_part(Rng& rng, Kind kind, std::string& maker, PartRow& p, double& price) {
  const auto& L = leaders(kind);
  std::string pkg;
  std::string desc;
  switch (kind) {
    case Kind::ChipResistor:
    case Kind::CurrentSense: {
      pkg = pick_package(rng, {{"0402", 35}, {"0603", 35}, {"0805", 20}, {"1206", 10}});
      const bool sense = kind == Kind::CurrentSense;
      const double ohms = sense ? preferred_value(rng, kE12, -3, -1) : (rng.chance(0.02) ? 0.0 : preferred_value(rng, kE24, 0, 6));
      const std::string tol = sense ? "±1%" : std::vector<std::string>{"±1%", "±1%", "±1%", "±5%", "±5%", "±0.5%", "±0.1%"}[rng.below(7)];
      const double watts = pkg == "0402" ? 0.0625 : pkg == "0603" ? 0.1 : pkg == "0805" ? 0.125 : 0.25;
      const char* frac = pkg == "0402" ? "1/16W" : pkg == "0603" ? "1/10W" : pkg == "0805" ? "1/8W" : "1/4W";
      const std::string r = si(ohms, "Ω");
      const std::string w = si(watts, "W");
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
      price = 0.0004 + 0.004 * rng.unit() + (sense ? 0.03 : 0);
      break;
    }
    case Kind::ThtResistor: {
      pkg = rng.chance(0.6) ? "-" : "";
      const double ohms = preferred_value(rng, kE24, 0, 6);
      const std::string r = si(ohms, "Ω");
      p.mfr = "MFR-25FBF52-" + r_code(ohms);
      desc = r + " ±1% 1/4W Metal Film Resistor Through Hole";
      p.specs.push_back(numeric("Resistance", ohms, "Ω", r));
      p.specs.push_back(enum_spec("Tolerance", "±1%"));
      p.specs.push_back(numeric("Power(Watts)", 0.25, "W", "250mW"));
      price = 0.003 + 0.01 * rng.unit();
      break;
    }
    case Kind::ResistorArray: {
      pkg = "0603";
      const double ohms = preferred_value(rng, kE12, 1, 5);
      const std::string r = si(ohms, "Ω");
      p.mfr = "4D03WGJ0" + eia3(ohms) + "T5E";
      desc = "4 Resistors " + r + " ±5% 0603x4 Resistor Network";
      p.specs.push_back(numeric("Resistance", ohms, "Ω", r));
      p.specs.push_back(enum_spec("Number of Resistors", "4"));
      price = 0.002 + 0.005 * rng.unit();
      break;
    }
    case Kind::Mlcc: {
      pkg = pick_package(rng, {{"0402", 40}, {"0603", 35}, {"0805", 20}, {"1206", 5}});
      const double farads = preferred_value(rng, kE12, -12, -5);
      const std::string c = si(farads, "F");
      const double volts = rng.pick(std::vector<double>{6.3, 10, 16, 25, 50, 50, 100});
      const std::string v = si(volts, "V");
      const std::string dielectric = farads < 1e-9 ? "C0G" : rng.pick(std::vector<std::string>{"X7R", "X7R", "X5R", "Y5V"});
      const std::string tol = farads < 1e-9 ? "±5%" : rng.chance(0.6) ? "±10%" : "±20%";
      const std::string pf = value_code(farads * 1e12);
      if (maker == "Samsung Electro-Mechanics") {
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
      price = 0.0006 + 0.01 * rng.unit() * (farads > 1e-6 ? 5 : 1);
      break;
    }
    case Kind::Electrolytic: {
      pkg = rng.chance(0.7) ? "SMD,D6.3xL5.4mm" : "SMD,D8xL10.5mm";
      const double farads = preferred_value(rng, kE12, -6, -4);
      const double volts = rng.pick(std::vector<double>{6.3, 10, 16, 25, 35, 50});
      const std::string c = si(farads, "F"), v = si(volts, "V");
      p.mfr = "VE-" + eia3(farads * 1e6) + "M1" + std::to_string(static_cast<int>(volts)) + "TR";
      desc = c + " " + v + " ±20% " + pkg + " Aluminum Electrolytic Capacitor";
      p.specs.push_back(numeric("Capacitance", farads, "F", c));
      p.specs.push_back(numeric("Voltage Rated", volts, "V", v));
      p.specs.push_back(range("Operating Temperature", -40, rng.chance(0.5) ? 105 : 85, "℃"));
      price = 0.02 + 0.1 * rng.unit();
      break;
    }
    case Kind::PowerInductor:
    case Kind::FerriteBead: {
      pkg = pick_package(rng, {{"0402", kind == Kind::FerriteBead ? 30 : 0.1}, {"0603", 30}, {"0805", 25}, {"1206", 15}});
      if (kind == Kind::PowerInductor) {
        const double h = preferred_value(rng, kE12, -7, -4);
        const double amps = 0.3 + 3 * rng.unit();
        const std::string l = si(h, "H"), a = si(std::round(amps * 10) / 10, "A");
        p.mfr = "SWPA" + pkg + "S" + value_code(h * 1e6) + "MT";
        desc = l + " ±20% " + a + " " + pkg + " Power Inductor";
        p.specs.push_back(numeric("Inductance", h, "H", l));
        p.specs.push_back(numeric("Rated Current", std::round(amps * 10) / 10, "A", a));
      } else {
        const double ohms = rng.pick(std::vector<double>{30, 60, 120, 220, 600, 1000});
        const std::string z = si(ohms, "Ω");
        p.mfr = "GZ" + pkg + "D" + eia3(ohms) + "TF";
        desc = z + "@100MHz " + pkg + " Ferrite Bead";
        p.specs.push_back(numeric("Impedance @ Frequency", ohms, "Ω", z + "@100MHz"));
      }
      price = 0.005 + 0.05 * rng.unit();
      break;
    }
    case Kind::Schottky:
    case Kind::SwitchingDiode:
    case Kind::Zener:
    case Kind::Tvs: {
      // Each part number comes in the package its maker sells it in.
      static const std::vector<Family> schottky = {
          {"SS14", 1, "SMA(DO-214AC)", "", 0}, {"SS34", 1, "SMA(DO-214AC)", "", 0}, {"SS54", 1, "SMA(DO-214AC)", "", 0},
          {"B5819W", 1, "SOD-123", "", 0},     {"1N5819HW", 1, "SOD-123", "-7-F", 3}, {"BAT54", 1, "SOT-23-3", "LT1G", 1},
          {"BAT54C", 2, "SOT-23-3", "-7-F", 3}};
      static const std::vector<Family> switching = {
          {"1N4148W", 1, "SOD-123", "-7-F", 3}, {"BAV99", 2, "SOT-23-3", ",215", 0}, {"BAS16", 1, "SOT-23-3", ",215", 0},
          {"BAW56", 2, "SOT-23-3", "LT1G", 1}};
      const double volts = kind == Kind::Zener ? preferred_value(rng, kE24, 0, 1)
                                               : rng.pick(std::vector<double>{20, 30, 40, 60, 100});
      const std::string v = si(volts, "V");
      if (kind == Kind::Schottky || kind == Kind::SwitchingDiode) {
        const Family& f = rng.pick(kind == Kind::Schottky ? schottky : switching);
        pkg = f.pkg;
        p.mfr = std::string(f.base) + f.suffix;
        maker = family_maker(rng, kind, f.maker, maker);
      } else if (kind == Kind::Zener) {
        pkg = rng.chance(0.6) ? "SOD-123" : "SOT-23-3";
        std::string code = r_code(volts);  // "5V1", "12V"
        std::replace(code.begin(), code.end(), 'R', 'V');
        if (code.back() == 'V') code.pop_back();
        p.mfr = (pkg == "SOD-123" ? "BZT52C" : "BZX84C") + code + (pkg == "SOD-123" ? "-7-F" : "LT1G");
      } else {
        pkg = rng.chance(0.6) ? "SMA(DO-214AC)" : "SOD-123";
        p.mfr = pkg == "SOD-123" ? "PESD" + std::to_string(static_cast<int>(volts)) + "V0S1BA"
                                 : "SMAJ" + std::to_string(static_cast<int>(volts)) + "A";
      }
      const char* what = kind == Kind::Schottky ? "Schottky Diode" : kind == Kind::SwitchingDiode ? "Switching Diode"
                         : kind == Kind::Zener ? "Zener Diode" : "TVS Diode";
      desc = v + " " + pkg + " " + what;
      p.specs.push_back(numeric(kind == Kind::Zener ? "Zener Voltage(Nom)" : "Reverse Voltage (Vr)", volts, "V", v));
      if (kind == Kind::Schottky) {
        const double vf = std::round((0.3 + 0.25 * rng.unit()) * 100) / 100;
        p.specs.push_back(numeric("Forward Voltage (Vf@If)", vf, "V", si(vf, "V")));
      }
      price = 0.005 + 0.04 * rng.unit();
      break;
    }
    case Kind::Mosfet: {
      static const std::vector<Family> n_parts = {{"AO3400A", 1, "SOT-23-3", "", 0}, {"SI2302CDS", 1, "SOT-23-3", "-T1-GE3", 4},
                                                  {"2N7002", 1, "SOT-23-3", ",215", 2},  {"BSS138", 1, "SOT-23-3", "LT1G", 3},
                                                  {"AO3416", 1, "SOT-23-3", "", 0},      {"AO4406A", 1, "SOIC-8", "", 0}};
      static const std::vector<Family> p_parts = {{"AO3401A", 1, "SOT-23-3", "", 0}, {"SI2301CDS", 1, "SOT-23-3", "-T1-GE3", 4},
                                                  {"BSS84", 1, "SOT-23-3", ",215", 2},   {"AO4407A", 1, "SOIC-8", "", 0}};
      static const std::vector<Family> duals = {{"AO4606", 2, "SOIC-8", "", 0}, {"AO4882", 2, "SOIC-8", "", 0},
                                                {"IRF7313TRPBF", 2, "SOIC-8", "", 1}, {"SI4925DDY", 2, "SOIC-8", "-T1-GE3", 4}};
      const bool dual = rng.chance(0.15);
      const bool n = rng.chance(0.6);
      const Family& f = rng.pick(dual ? duals : n ? n_parts : p_parts);
      pkg = f.pkg;
      p.mfr = std::string(f.base) + f.suffix;
      maker = family_maker(rng, kind, f.maker, maker);
      const double vds = rng.pick(std::vector<double>{20, 30, 30, 50, 60, 100});
      const double id = std::round((0.2 + 6 * rng.unit()) * 10) / 10;
      const std::string type = dual ? (n ? "2 N-Channel" : "N+P Channel") : n ? "N-Channel" : "P-Channel";
      desc = si(vds, "V") + " " + si(id, "A") + " " + type + " MOSFET " + pkg;
      p.specs.push_back(enum_spec("Type", type));
      p.specs.push_back(numeric("Drain Source Voltage (Vdss)", vds, "V", si(vds, "V")));
      p.specs.push_back(numeric("Continuous Drain Current (Id)", id, "A", si(id, "A")));
      p.specs.push_back(enum_spec("Number of Channels", dual ? "2" : "1"));
      price = 0.01 + 0.1 * rng.unit();
      break;
    }
    case Kind::Bjt: {
      static const std::vector<Family> npn = {{"MMBT3904", 1, "SOT-23-3", "LT1G", 1}, {"MMBT2222A", 1, "SOT-23-3", "LT1G", 1},
                                              {"BC847B", 1, "SOT-23-3", ",215", 0},   {"S8050", 1, "SOT-23-3", "", 3}};
      static const std::vector<Family> pnp = {{"MMBT3906", 1, "SOT-23-3", "LT1G", 1}, {"BC857B", 1, "SOT-23-3", ",215", 0},
                                              {"S8550", 1, "SOT-23-3", "", 3}};
      const bool n = rng.chance(0.6);
      const Family& f = rng.pick(n ? npn : pnp);
      pkg = f.pkg;
      p.mfr = std::string(f.base) + f.suffix;
      maker = family_maker(rng, kind, f.maker, maker);
      desc = std::string(n ? "NPN" : "PNP") + " 40V 200mA Bipolar Transistor " + pkg;
      p.specs.push_back(enum_spec("Transistor Type", n ? "NPN" : "PNP"));
      p.specs.push_back(numeric("Collector-Emitter Breakdown Voltage (Vceo)", 40, "V", "40V"));
      price = 0.005 + 0.03 * rng.unit();
      break;
    }
    case Kind::OpAmp:
    case Kind::Comparator: {
      static const std::vector<Family> opamps = {
          {"LM358", 2, "SOIC-8", "DR", 0},     {"TLV9002", 2, "SOIC-8", "IDR", 0},  {"LMV321", 1, "SOT-23-5", "IDBVR", 0},
          {"OPA2333", 2, "SOIC-8", "AIDR", 0}, {"MCP6002", 2, "SOIC-8", "-I/SN", 2}, {"MCP6001", 1, "SOT-23-5", "T-I/OT", 2},
          {"LM2904", 2, "SOIC-8", "DT", 1},    {"TSV912", 2, "SOIC-8", "IDT", 1},    {"AD8605", 1, "SOT-23-5", "ARTZ-REEL7", 3},
          {"LMV358", 2, "SOIC-8", "IDR", 0},   {"SGM8522", 2, "SOIC-8", "XS8G/TR", 5}, {"TP2582", 2, "SOIC-8", "-SR", 4}};
      static const std::vector<Family> comps = {
          {"LM393", 2, "SOIC-8", "DR", 0}, {"LMV331", 1, "SOT-23-5", "IDBVR", 0}, {"LM2903", 2, "SOIC-8", "DT", 1},
          {"MCP6541", 1, "SOT-23-5", "T-I/OT", 2}};
      const Family& f = rng.pick(kind == Kind::OpAmp ? opamps : comps);
      pkg = f.pkg;
      p.mfr = std::string(f.base) + (rng.chance(0.3) ? "A" : "") + f.suffix;
      maker = family_maker(rng, kind, f.maker, maker);
      const double gbw = kind == Kind::OpAmp ? rng.pick(std::vector<double>{0.35e6, 0.7e6, 1e6, 1e6, 3e6, 10e6}) : 0;
      const double vmax = rng.pick(std::vector<double>{5.5, 5.5, 16, 36});
      if (kind == Kind::OpAmp) {
        desc = std::string(f.channels == 2 ? "Dual" : "Single") + " " + si(gbw, "Hz") + " Operational Amplifier " + pkg;
        p.specs.push_back(numeric("Gain Bandwidth Product (GBP)", gbw, "Hz", si(gbw, "Hz")));
      } else {
        desc = std::string(f.channels == 2 ? "Dual" : "Single") + " Comparator " + pkg;
      }
      p.specs.push_back(enum_spec("Number of Channels", std::to_string(f.channels)));
      p.specs.push_back(range("Supply Voltage", vmax > 6 ? 3 : 1.8, vmax, "V"));
      price = 0.05 + 0.8 * rng.unit();
      break;
    }
    case Kind::Ldo:
    case Kind::DcDc: {
      const double vout = rng.pick(std::vector<double>{1.2, 1.8, 2.5, 3.3, 3.3, 3.3, 5});
      const std::string v = si(vout, "V");
      if (kind == Kind::Ldo) {
        static const std::vector<Family> ldos = {
            {"AP2112K-", 1, "SOT-23-5", "TRG1", 2}, {"XC6206P", 1, "SOT-23-3", "2MR", 3}, {"RT9013-", 1, "SOT-23-5", "GB", 4},
            {"TLV755", 1, "SOT-23-5", "PDBVR", 0},  {"MCP1700T-", 1, "SOT-23-3", "02E/TT", 1}, {"ME6211C", 1, "SOT-23-5", "M5G-N", 99}};
        const Family& f = rng.pick(ldos);
        pkg = f.pkg;
        char vcode[8];
        std::snprintf(vcode, sizeof vcode, "%02d", static_cast<int>(std::round(vout * 10)));
        p.mfr = std::string(f.base) + vcode + f.suffix;
        maker = family_maker(rng, kind, f.maker, maker);
        const double iout = rng.pick(std::vector<double>{0.15, 0.25, 0.3, 0.5, 0.6});
        desc = v + " " + si(iout, "A") + " Low Dropout Linear Regulator " + pkg;
        p.specs.push_back(numeric("Output Voltage", vout, "V", v));
        p.specs.push_back(numeric("Output Current", iout, "A", si(iout, "A")));
        p.specs.push_back(range("Input Voltage", std::max(2.0, vout + 0.3), 6, "V"));
      } else {
        static const std::vector<Family> bucks = {
            {"TPS54331", 1, "SOIC-8", "DR", 0},      {"TPS563200", 1, "SOT-23-5", "DDCR", 0}, {"MP2307DN", 1, "SOIC-8", "-LF-Z", 2},
            {"MP1584EN", 1, "SOIC-8", "-LF-Z", 2},   {"SY8089AAAC", 1, "SOT-23-5", "", 3},    {"RT8059GJ5", 1, "SOT-23-5", "", 1},
            {"TPS62130", 1, "QFN-32-EP(5x5)", "RGTR", 0}};
        const Family& f = rng.pick(bucks);
        pkg = f.pkg;
        p.mfr = std::string(f.base) + f.suffix;
        maker = family_maker(rng, kind, f.maker, maker);
        const double iout = rng.pick(std::vector<double>{1, 2, 3, 3});
        desc = "Step-Down " + si(iout, "A") + " Buck Converter " + pkg;
        p.specs.push_back(numeric("Output Current", iout, "A", si(iout, "A")));
        p.specs.push_back(range("Input Voltage", 4.5, rng.chance(0.5) ? 28 : 17, "V"));
        p.specs.push_back(enum_spec("Topology", "Buck"));
      }
      price = 0.05 + 1.2 * rng.unit();
      break;
    }
    case Kind::Mcu: {
      struct Mcu { const char* base; const char* core; double mhz; const char* pkg; std::size_t maker; int flash_kb; };
      static const std::vector<Mcu> mcus = {
          {"STM32F103C8T6", "ARM Cortex-M3", 72e6, "TQFP-32(7x7)", 0, 64},  {"STM32G031K8U6", "ARM Cortex-M0+", 64e6, "QFN-32-EP(5x5)", 0, 64},
          {"STM32F030K6T6", "ARM Cortex-M0", 48e6, "TQFP-32(7x7)", 0, 32}, {"ATMEGA328P-AU", "AVR", 20e6, "TQFP-32(7x7)", 1, 32},
          {"ATMEGA328P-MU", "AVR", 20e6, "QFN-32-EP(5x5)", 1, 32},         {"ATTINY85-20SU", "AVR", 20e6, "SOIC-8", 1, 8},
          {"PIC12F1840-I/SN", "PIC", 32e6, "SOIC-8", 1, 7},                {"ESP32-C3FH4", "RISC-V", 160e6, "QFN-32-EP(5x5)", 2, 4096},
          {"GD32F130K8U6", "ARM Cortex-M3", 72e6, "QFN-32-EP(5x5)", 3, 64}, {"CH32V003F4P6", "RISC-V", 48e6, "TQFP-32(7x7)", 5, 16}};
      const Mcu& m = rng.pick(mcus);
      pkg = m.pkg;
      p.mfr = std::string(m.base) + (rng.chance(0.3) ? "TR" : "");
      maker = std::string(L[m.maker]);  // microcontrollers have one source
      const std::string flash = m.flash_kb >= 1024 ? std::to_string(m.flash_kb / 1024) + "MB" : std::to_string(m.flash_kb) + "KB";
      desc = std::string(m.core) + " " + si(m.mhz, "Hz") + " " + flash + " FLASH Microcontroller " + pkg;
      p.specs.push_back(enum_spec("CPU Core", m.core));
      p.specs.push_back(numeric("CPU Maximum Speed", m.mhz, "Hz", si(m.mhz, "Hz")));
      p.specs.push_back(numeric("Program Storage Size", m.flash_kb * 1024.0, "B", flash));
      p.specs.push_back(range("Operating Voltage", 1.8, rng.chance(0.5) ? 3.6 : 5.5, "V"));
      price = 0.2 + 3 * rng.unit();
      break;
    }
    case Kind::Eeprom:
    case Kind::NorFlash: {
      pkg = kind == Kind::Eeprom && rng.chance(0.3) ? "SOT-23-5" : "SOIC-8";
      const std::size_t who = rng.below(3);
      maker = family_maker(rng, kind, who, maker);
      std::string size;
      double bits;
      if (kind == Kind::Eeprom) {
        const int kbit = rng.pick(std::vector<int>{2, 8, 32, 256});
        bits = kbit * 1024.0;
        size = std::to_string(kbit) + "Kbit";
        static const char* prefix[] = {"24LC", "M24C", "CAT24C"};
        static const char* suffix[] = {"-I/SN", "-RMN6TP", "WI-GT3"};
        p.mfr = std::string(prefix[who]) + (kbit < 10 ? "0" : "") + std::to_string(kbit) + suffix[who];
      } else {
        const int mbit = rng.pick(std::vector<int>{4, 16, 64, 128});
        bits = mbit * 1048576.0;
        size = std::to_string(mbit) + "Mbit";
        static const char* prefix[] = {"W25Q", "GD25Q", "MX25L"};
        static const char* suffix[] = {"JVSSIQ", "CSIG", "06EM1I-12G"};
        p.mfr = std::string(prefix[who]) + (mbit < 10 ? "0" : "") + std::to_string(mbit) + suffix[who];
      }
      desc = size + (kind == Kind::Eeprom ? " I2C EEPROM " : " SPI NOR FLASH ") + pkg;
      p.specs.push_back(numeric("Memory Size", bits, "bit", size));
      p.specs.push_back(enum_spec("Interface", kind == Kind::Eeprom ? "I2C" : "SPI"));
      price = 0.05 + 0.6 * rng.unit();
      break;
    }
    case Kind::UsbIc:
    case Kind::Rs485:
    case Kind::Logic: {
      if (kind == Kind::UsbIc) {
        static const std::vector<Family> usb = {{"CH340N", 1, "SOIC-8", "", 0}, {"CH343P", 1, "QFN-32-EP(5x5)", "", 0},
                                                {"CP2102N-A02-GQFN28", 1, "QFN-32-EP(5x5)", "R", 1},
                                                {"FT232RNL", 1, "QFN-32-EP(5x5)", "-REEL", 2}};
        const Family& f = rng.pick(usb);
        pkg = f.pkg;
        p.mfr = std::string(f.base) + f.suffix;
        maker = std::string(L[f.maker]);
        desc = "USB to UART Bridge " + pkg;
        p.specs.push_back(enum_spec("Protocol", "USB 2.0"));
      } else if (kind == Kind::Rs485) {
        static const std::vector<Family> rs485 = {{"SN65HVD72", 1, "SOIC-8", "DR", 0}, {"MAX485ESA", 1, "SOIC-8", "+T", 2},
                                                  {"ADM3485ARZ", 1, "SOIC-8", "-REEL7", 1}, {"SP3485EN", 1, "SOIC-8", "-L/TR", 99}};
        const Family& f = rng.pick(rs485);
        pkg = f.pkg;
        p.mfr = std::string(f.base) + f.suffix;
        maker = family_maker(rng, kind, f.maker, maker);
        desc = "Half Duplex RS-485 Transceiver " + pkg;
        p.specs.push_back(range("Supply Voltage", 3, 5.5, "V"));
      } else {
        static const std::vector<std::pair<std::string, std::string>> gates = {
            {"74LVC1G00", "NAND"}, {"74LVC1G08", "AND"}, {"74LVC1G14", "Inverter"}, {"74LVC1G32", "OR"}, {"74LVC1G04", "Inverter"}};
        const auto& [base, g] = rng.pick(gates);
        const bool dual = rng.chance(0.2);
        pkg = dual ? "SOIC-8" : "SOT-23-5";
        maker = family_maker(rng, kind, rng.below(2), maker);
        const std::string part = dual ? "74LVC2G" + base.substr(7) : base;
        p.mfr = maker == "Texas Instruments" ? "SN" + part + (dual ? "DCTR" : "DBVR") : part + (dual ? "DP,125" : "GW,125");
        desc = std::string(dual ? "Dual " : "Single ") + g + " Gate " + pkg;
        p.specs.push_back(enum_spec("Logic Type", g));
        p.specs.push_back(enum_spec("Number of Channels", dual ? "2" : "1"));
      }
      price = 0.05 + 0.9 * rng.unit();
      break;
    }
    case Kind::Led: {
      pkg = pick_package(rng, {{"0402", 20}, {"0603", 50}, {"0805", 30}});
      static const std::vector<std::pair<std::string, double>> colours = {
          {"Red", 2.0}, {"Green", 3.0}, {"Blue", 3.0}, {"Yellow", 2.1}, {"White", 3.1}, {"Orange", 2.0}};
      const auto& [colour, vf] = rng.pick(colours);
      p.mfr = "KT-" + pkg + (colour == "Red" ? "R" : colour == "Green" ? "G" : colour == "Blue" ? "B" : colour == "White" ? "W" : "Y");
      desc = colour + " " + pkg + " LED Indication";
      p.specs.push_back(enum_spec("Emitted Color", colour));
      // Forward voltage is often given only as a text range.
      if (rng.chance(0.45)) p.specs.push_back(enum_spec("Forward Voltage", si(vf - 0.2, "V") + "~" + si(vf + 0.4, "V")));
      else p.specs.push_back(numeric("Forward Voltage", vf, "V", si(vf, "V")));
      price = 0.003 + 0.02 * rng.unit();
      break;
    }
    case Kind::PinHeader: {
      const int pins = 2 + static_cast<int>(rng.below(9));
      pkg = "HDR-1x" + std::to_string(pins) + "-2.54mm";
      char mpn[32];
      std::snprintf(mpn, sizeof mpn, "PZ254V-11-%02dP", pins);
      p.mfr = mpn;
      desc = "1x" + std::to_string(pins) + "P 2.54mm Straight Through Hole Pin Header";
      p.specs.push_back(enum_spec("Number of Pins", std::to_string(pins)));
      p.specs.push_back(enum_spec("Pitch", "2.54mm"));
      price = 0.01 + 0.01 * pins * rng.unit();
      break;
    }
    case Kind::UsbConnector: {
      pkg = "USB-C-SMD-16P";
      p.mfr = rng.pick(std::vector<std::string>{"TYPE-C-31-M-12", "U262-161N-4BVC11", "USB4105-GF-A"});
      desc = "USB Type-C 16P Receptacle SMD";
      p.specs.push_back(enum_spec("Number of Contacts", "16"));
      price = 0.05 + 0.3 * rng.unit();
      break;
    }
    case Kind::Crystal: {
      pkg = "SMD3225-4P";
      const double hz = rng.pick(std::vector<double>{8e6, 12e6, 16e6, 24e6, 25e6, 32.768e3});
      const double cl = rng.pick(std::vector<double>{12e-12, 20e-12});
      p.mfr = "X3225" + std::to_string(static_cast<long>(hz / 1000)) + "KSB4SI";
      desc = si(hz, "Hz") + " ±20ppm " + si(cl, "F") + " Crystal " + pkg;
      p.specs.push_back(numeric("Frequency", hz, "Hz", si(hz, "Hz")));
      p.specs.push_back(numeric("Load Capacitance", cl, "F", si(cl, "F")));
      price = 0.05 + 0.2 * rng.unit();
      break;
    }
    case Kind::Tactile: {
      pkg = "SW-SMD-6x6mm";
      const double force = rng.pick(std::vector<double>{1.6, 2.5, 2.6});
      p.mfr = "TS-1187A-B-A-B";
      desc = "6x6mm SMD Tactile Switch 260gf";
      p.specs.push_back(numeric("Operating Force", force, "N", si(force, "N")));
      price = 0.01 + 0.05 * rng.unit();
      break;
    }
    case Kind::DevBoard: {
      pkg = "-";
      p.mfr = rng.pick(std::vector<std::string>{"ESP32-DEVKITC-32E", "RASPBERRY PI PICO", "ARDUINO NANO EVERY"});
      desc = "Development Board " + p.mfr;
      price = 4 + 10 * rng.unit();
      break;
    }
  }
  p.package = pkg;
  p.description = desc;
}

// ---------------------------------------------------------------- writing

struct Variant {
  const char* name;
  const char* about;
  // meta: 0 none, 1 text value, 2 integer value
  int meta;
  const char* schema;
  bool source_cols, range_cols, facet_catalog, wal, quirks;
};

const std::vector<Variant>& variant_table() {
  static const std::vector<Variant> table = {
      {"0003", "current schema (the default)", 1, "0003", true, true, true, true, false},
      {"0002", "meta says schema 0002", 1, "0002", true, true, true, true, false},
      {"schema-blank", "meta says \" 0003\"", 1, " 0003", true, true, true, true, false},
      {"schema-text-3", "meta says \"3\" as text", 1, "3", true, true, true, true, false},
      {"schema-int-3", "meta holds the integer 3", 2, "3", true, true, true, true, false},
      {"0003-no-source", "meta says 0003 but parts lacks source columns", 1, "0003", false, true, true, true, false},
      {"no-meta", "no meta table, all columns present", 0, "", true, true, true, true, false},
      {"legacy", "no meta table, no source and no range columns", 0, "", false, false, true, true, false},
      {"legacy-no-source", "no meta table, no source columns", 0, "", false, true, true, true, false},
      {"legacy-no-range", "no meta table, no range columns", 0, "", true, false, true, true, false},
      {"no-facet-catalog", "current schema without facet_catalog", 1, "0003", true, true, false, true, false},
      {"rollback", "current schema left in rollback-journal mode", 1, "0003", true, true, true, false, false},
      {"quirks", "current schema plus rows with odd storage classes", 1, "0003", true, true, true, true, true},
  };
  return table;
}

class Writer {
 public:
  explicit Writer(sqlite3* db) : db_(db) {}
  Status exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      return fail(msg + " in: " + sql.substr(0, 120));
    }
    return ok_status();
  }
  Result<sqlite3_stmt*> prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db_));
    stmts_.push_back(s);
    return s;
  }
  ~Writer() {
    for (auto* s : stmts_) sqlite3_finalize(s);
  }
  Status step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return fail(sqlite3_errmsg(db_));
    return ok_status();
  }

 private:
  sqlite3* db_;
  std::vector<sqlite3_stmt*> stmts_;
};

void bind_text(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
  if (v) sqlite3_bind_text(s, i, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  else sqlite3_bind_null(s, i);
}
void bind_real(sqlite3_stmt* s, int i, const std::optional<double>& v) {
  if (v) sqlite3_bind_double(s, i, *v); else sqlite3_bind_null(s, i);
}
void bind_int(sqlite3_stmt* s, int i, const std::optional<std::int64_t>& v) {
  if (v) sqlite3_bind_int64(s, i, *v); else sqlite3_bind_null(s, i);
}

Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::vector<std::pair<std::string, std::string>> variants() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& v : variant_table()) out.emplace_back(v.name, v.about);
  return out;
}

Status generate(const Options& options, const std::filesystem::path& out, const std::filesystem::path& manifest) {
  const Variant* variant = nullptr;
  for (const auto& v : variant_table()) {
    if (options.variant == v.name) variant = &v;
  }
  if (!variant) return fail("unknown variant: " + options.variant);
  if (options.parts < 0) return fail("--parts must not be negative");

  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(out.string() + suffix, ec);

  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(out.string().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    return fail("cannot create " + out.string() + ": " + msg);
  }
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
  Writer w(db.get());
  Json man_parts = Json::array();
  const bool want_manifest = !manifest.empty();

  auto st = w.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA page_size=4096; BEGIN;");
  if (!st) return st;

  // Typed columns, so joins and comparisons can use the indexes; the price
  // has no declared type so that whole prices stay integers. The quirks
  // variant declares no types at all: its odd rows keep the storage class
  // they are written with.
  std::string parts_sql =
      variant->quirks
          ? "CREATE TABLE parts (lcsc INTEGER PRIMARY KEY, category_id, manufacturer_id, mfr, package, joints, "
            "description, datasheet, stock, unit_price, basic, preferred, has_cad, has_model"
          : "CREATE TABLE parts (lcsc INTEGER PRIMARY KEY, category_id INTEGER NOT NULL, manufacturer_id INTEGER, mfr "
            "TEXT, package TEXT, joints INTEGER, description TEXT, datasheet TEXT, stock INTEGER, unit_price, basic "
            "INTEGER, preferred INTEGER, has_cad INTEGER, has_model INTEGER";
  if (variant->source_cols) parts_sql += variant->quirks ? ", source, source_pn" : ", source TEXT, source_pn TEXT";
  parts_sql += ");";
  std::string specs_sql = "CREATE TABLE part_specs (lcsc INTEGER NOT NULL, key TEXT NOT NULL, value_text TEXT, value_num REAL";
  if (variant->range_cols) specs_sql += ", value_min REAL, value_max REAL";
  specs_sql += ");";
  for (const std::string& sql : {
           std::string("CREATE TABLE categories (id INTEGER PRIMARY KEY, category TEXT NOT NULL, subcategory TEXT);"),
           std::string("CREATE TABLE manufacturers (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"), parts_sql, specs_sql,
           std::string("CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, description, manufacturer, package, "
                       "category, subcategory, prefix='2 3');")}) {
    if (!(st = w.exec(sql))) return st;
  }
  if (variant->meta) {
    if (!(st = w.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value);"))) return st;
    auto ins = w.prepare("INSERT INTO meta VALUES (?, ?)");
    if (!ins) return fail(ins.error());
    sqlite3_bind_text(*ins, 1, "schema_version", -1, SQLITE_STATIC);
    if (variant->meta == 2) sqlite3_bind_int64(*ins, 2, std::atoll(variant->schema));
    else sqlite3_bind_text(*ins, 2, variant->schema, -1, SQLITE_STATIC);
    if (!(st = w.step(*ins))) return st;
    sqlite3_bind_text(*ins, 1, "generator", -1, SQLITE_STATIC);
    sqlite3_bind_text(*ins, 2, ("gen-library seed " + std::to_string(options.seed)).c_str(), -1, SQLITE_TRANSIENT);
    if (!(st = w.step(*ins))) return st;
  }

  // Categories.
  const auto& subs = subcategories();
  std::vector<double> sub_weights;
  {
    auto ins = w.prepare("INSERT INTO categories VALUES (?, ?, ?)");
    if (!ins) return fail(ins.error());
    double sum = 0;
    for (std::size_t i = 0; i < subs.size(); ++i) {
      sqlite3_bind_int64(*ins, 1, static_cast<std::int64_t>(i + 1));
      sqlite3_bind_text(*ins, 2, subs[i].category, -1, SQLITE_STATIC);
      if (subs[i].subcategory) sqlite3_bind_text(*ins, 3, subs[i].subcategory, -1, SQLITE_STATIC);
      else sqlite3_bind_null(*ins, 3);
      if (!(st = w.step(*ins))) return st;
      sub_weights.push_back(sum += subs[i].weight);
    }
  }

  // Manufacturers: ids follow the name table.
  const auto& makers = all_manufacturers();
  std::map<std::string_view, std::int64_t> maker_id;
  {
    auto ins = w.prepare("INSERT INTO manufacturers VALUES (?, ?)");
    if (!ins) return fail(ins.error());
    for (std::size_t i = 0; i < makers.size(); ++i) {
      const auto id = static_cast<std::int64_t>(i + 1);
      maker_id[makers[i]] = id;
      sqlite3_bind_int64(*ins, 1, id);
      sqlite3_bind_text(*ins, 2, makers[i].data(), static_cast<int>(makers[i].size()), SQLITE_STATIC);
      if (!(st = w.step(*ins))) return st;
    }
  }
  // Per kind, the makers it draws from: its leaders, then a slice of the pool.
  std::map<Kind, std::vector<std::string_view>> kind_makers;
  std::map<Kind, std::vector<double>> kind_cumulative;
  const std::size_t pool_begin = pool_start();
  for (std::size_t i = 0; i < subs.size(); ++i) {
    const Kind k = subs[i].kind;
    if (kind_makers.count(k)) continue;
    auto list = leaders(k);
    for (std::size_t j = 0; j < 40 && pool_begin < makers.size(); ++j) {
      list.push_back(makers[pool_begin + (i * 37 + j * 11) % (makers.size() - pool_begin)]);
    }
    kind_cumulative[k] = zipf(list.size(), 1.1);
    kind_makers[k] = std::move(list);
  }

  std::string part_insert = "INSERT INTO parts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?";
  part_insert += variant->source_cols ? ",?,?)" : ")";
  auto ins_part = w.prepare(part_insert);
  if (!ins_part) return fail(ins_part.error());
  auto ins_spec = w.prepare(variant->range_cols ? "INSERT INTO part_specs VALUES (?,?,?,?,?,?)"
                                                : "INSERT INTO part_specs VALUES (?,?,?,?)");
  if (!ins_spec) return fail(ins_spec.error());
  auto ins_fts = w.prepare("INSERT INTO parts_fts (rowid, lcsc, mfr, description, manufacturer, package, category, "
                           "subcategory) VALUES (?,?,?,?,?,?,?,?)");
  if (!ins_fts) return fail(ins_fts.error());

  // (category_id, key, kind) -> parts, unit
  std::map<std::tuple<std::int64_t, std::string, std::string>, std::pair<std::int64_t, const char*>> facets;

  const auto write_part = [&](const PartRow& p, const std::string& maker_name, const char* subcategory,
                              const char* category) -> Status {
    sqlite3_stmt* s = *ins_part;
    sqlite3_bind_int64(s, 1, p.lcsc);
    sqlite3_bind_int64(s, 2, p.category_id);
    bind_int(s, 3, p.manufacturer_id);
    sqlite3_bind_text(s, 4, p.mfr.data(), static_cast<int>(p.mfr.size()), SQLITE_TRANSIENT);
    bind_text(s, 5, p.package);
    sqlite3_bind_int64(s, 6, p.joints);
    sqlite3_bind_text(s, 7, p.description.data(), static_cast<int>(p.description.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 8, p.datasheet.data(), static_cast<int>(p.datasheet.size()), SQLITE_TRANSIENT);
    bind_int(s, 9, p.stock);
    if (p.unit_price && p.price_as_integer) sqlite3_bind_int64(s, 10, static_cast<std::int64_t>(*p.unit_price));
    else bind_real(s, 10, p.unit_price);
    sqlite3_bind_int(s, 11, p.basic);
    sqlite3_bind_int(s, 12, p.preferred);
    sqlite3_bind_int(s, 13, p.has_cad);
    sqlite3_bind_int(s, 14, p.has_model);
    if (variant->source_cols) {
      sqlite3_bind_text(s, 15, p.source.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 16, p.source_pn.c_str(), -1, SQLITE_TRANSIENT);
    }
    if (auto r = w.step(s); !r) return r;
    for (const auto& sp : p.specs) {
      sqlite3_stmt* q = *ins_spec;
      sqlite3_bind_int64(q, 1, p.lcsc);
      sqlite3_bind_text(q, 2, sp.key.c_str(), -1, SQLITE_TRANSIENT);
      bind_text(q, 3, sp.text);
      bind_real(q, 4, sp.num);
      if (variant->range_cols) {
        bind_real(q, 5, sp.min);
        bind_real(q, 6, sp.max);
      }
      if (auto r = w.step(q); !r) return r;
      auto& f = facets[{p.category_id, sp.key, sp.num ? "numeric" : "enum"}];
      ++f.first;
      if (sp.unit) f.second = sp.unit;
    }
    sqlite3_stmt* f = *ins_fts;
    const std::string lcsc_text = std::to_string(p.lcsc);
    sqlite3_bind_int64(f, 1, p.lcsc);
    sqlite3_bind_text(f, 2, lcsc_text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 3, p.mfr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 4, p.description.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 5, maker_name.c_str(), -1, SQLITE_TRANSIENT);
    bind_text(f, 6, p.package);
    sqlite3_bind_text(f, 7, category ? category : "", -1, SQLITE_STATIC);
    sqlite3_bind_text(f, 8, subcategory ? subcategory : "", -1, SQLITE_STATIC);
    if (auto r = w.step(f); !r) return r;

    if (want_manifest) {
      Json specs = Json::array();
      for (const auto& sp : p.specs) specs.push_back(Json::array({sp.key, opt(sp.text), opt(sp.num), opt(sp.min), opt(sp.max)}));
      Json j = Json::object();
      j["lcsc"] = p.lcsc;
      j["category_id"] = p.category_id;
      j["manufacturer_id"] = opt(p.manufacturer_id);
      j["manufacturer"] = maker_name;
      j["mfr"] = p.mfr;
      j["package"] = opt(p.package);
      j["description"] = p.description;
      j["stock"] = opt(p.stock);
      j["unit_price"] = opt(p.unit_price);
      j["source"] = p.source;
      j["source_pn"] = p.source_pn;
      j["specs"] = std::move(specs);
      man_parts.push_back(std::move(j));
    }
    return ok_status();
  };

  Rng rng(options.seed);
  std::int64_t lcsc = 0;
  for (std::int64_t n = 0; n < options.parts; ++n) {
    // Dense numbers with occasional gaps, as a catalogue that retired parts.
    lcsc += 1;
    if (rng.chance(0.12)) lcsc += 1 + static_cast<std::int64_t>(rng.below(rng.chance(0.1) ? 200 : 4));
    const std::size_t sub = draw(rng, sub_weights);
    const Kind kind = subs[sub].kind;
    PartRow p;
    p.lcsc = lcsc;
    p.category_id = static_cast<std::int64_t>(sub + 1);
    const auto& list = kind_makers[kind];
    std::string maker(list[draw(rng, kind_cumulative[kind])]);
    double price = 0;
    fill_part(rng, kind, maker, p, price);
    p.manufacturer_id = maker_id.at(maker);
    std::string maker_name = maker;
    if (rng.chance(0.01)) {  // the maker row went missing from the export
      p.manufacturer_id = 900000 + static_cast<std::int64_t>(rng.below(50));
      maker_name.clear();
    } else if (rng.chance(0.002)) {
      p.manufacturer_id.reset();
      maker_name.clear();
    }
    const double pkg_roll = rng.unit();
    if (pkg_roll < 0.006) p.package = "";
    else if (pkg_roll < 0.010) p.package = "-";
    else if (pkg_roll < 0.013) p.package.reset();
    p.joints = p.package ? pins_of(*p.package) : 0;
    p.datasheet = rng.chance(0.9) ? "https://datasheets.quillmar-parts.com/C" + std::to_string(lcsc) + ".pdf" : "";
    const double stock_roll = rng.unit();
    if (stock_roll < 0.003) p.stock.reset();
    else if (stock_roll < 0.40) p.stock = 0;
    else p.stock = static_cast<std::int64_t>(std::exp(rng.unit() * std::log(2e6)));
    const double price_roll = rng.unit();
    if (price_roll < 0.05) {
      p.unit_price.reset();
    } else if (price_roll < 0.08 && price >= 0.5) {
      // Whole prices come through the export as integers.
      p.unit_price = std::max(1.0, std::round(price));
      p.price_as_integer = true;
    } else {
      p.unit_price = std::round(price * 10000) / 10000;
      if (*p.unit_price <= 0) p.unit_price = 0.0001;
    }
    p.basic = rng.chance(0.01);
    p.preferred = rng.chance(0.02);
    p.has_cad = rng.chance(0.6);
    p.has_model = p.has_cad && rng.chance(0.5);
    const double src = rng.unit();
    if (src < 0.05) {
      p.source = "mouser";
      p.source_pn = std::to_string(500 + rng.below(400)) + "-" + p.mfr;
    } else if (src < 0.10) {
      p.source = "digikey";
      p.source_pn = std::to_string(100 + rng.below(900)) + "-" + std::to_string(1000 + rng.below(9000)) + "-1-ND";
    } else {
      p.source = "jlc";
      p.source_pn = "C" + std::to_string(lcsc);
    }
    if (!variant->range_cols) {
      for (auto& sp : p.specs) sp.min = sp.max = std::nullopt;
    }
    if (auto r = write_part(p, maker_name, subs[sub].subcategory, subs[sub].category); !r) return r;
  }

  if (variant->quirks) {
    // Rows that exercise every reading rule; numbers far above the others.
    if (!(st = w.exec("INSERT INTO categories VALUES (9001, 'Quirks', NULL);"
                      "INSERT INTO parts (lcsc, category_id, manufacturer_id, mfr, package, joints, description, datasheet,"
                      " stock, unit_price, basic, preferred, has_cad, has_model" +
                      std::string(variant->source_cols ? ", source, source_pn" : "") +
                      ") VALUES "
                      "(990001, 9001, 1, 'NULLPRICE', '0402', 2, 'null price', '', 5, NULL, 0, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990001'" : "") +
                      "),"
                      "(990002, 9001, 1, 'INTPRICE', '0402', 2, 'integer price', '', 5, 2, 2, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990002'" : "") +
                      "),"
                      "(990003, 9001, 1, 'REALFLAG', '0402', 2.5, 'real and text flags', '', '7', 1.5, 1.0, '1', x'01', 0" +
                      (variant->source_cols ? ", NULL, 5" : "") +
                      "),"
                      "(990004, 9001, 1, CAST(x'ff6d7066' AS TEXT), '0402', 2, 'bad utf8 mfr', '', 5, 9e999, 0, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990004'" : "") +
                      "),"
                      "(990005, 9001, 999999, 'NOMAKER', '0402', 2, 'dangling maker', '', 5, 0.5, 0, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990005'" : "") +
                      "),"
                      "(990006, 8888, 1, 'NOCATEGORY', '0402', 2, 'dangling category', '', 5, 0.5, 0, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990006'" : "") +
                      ");"
                      "INSERT INTO part_specs (lcsc, key, value_text, value_num) VALUES "
                      "(990001, 'Quirk Key', NULL, NULL), (990002, 'Quirk Key', 'B', NULL), (990001, 'Quirk Key ', 'A', NULL);"
                      "INSERT INTO parts_fts (rowid, lcsc, mfr, description) VALUES "
                      "(990001, '990001', 'NULLPRICE', 'null price'), (990002, '990002', 'INTPRICE', 'integer price');")))
      return st;
  }

  if (variant->facet_catalog) {
    if (!(st = w.exec("CREATE TABLE facet_catalog (category_id INTEGER NOT NULL, key TEXT NOT NULL, kind TEXT NOT NULL, "
                      "unit TEXT, part_count INTEGER NOT NULL);")))
      return st;
    auto ins = w.prepare("INSERT INTO facet_catalog VALUES (?,?,?,?,?)");
    if (!ins) return fail(ins.error());
    for (const auto& [k, v] : facets) {
      sqlite3_bind_int64(*ins, 1, std::get<0>(k));
      sqlite3_bind_text(*ins, 2, std::get<1>(k).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(*ins, 3, std::get<2>(k).c_str(), -1, SQLITE_TRANSIENT);
      if (v.second) sqlite3_bind_text(*ins, 4, v.second, -1, SQLITE_STATIC);
      else sqlite3_bind_null(*ins, 4);
      sqlite3_bind_int64(*ins, 5, v.first);
      if (!(st = w.step(*ins))) return st;
    }
  }

  // Indexes for the queries the application runs (measured with
  // bench/query-bench, see bench/README.md): covering indexes led by
  // category, package and manufacturer for the counts, one led by stock for
  // browsing in stock order, and both orders of (lcsc, key) for the
  // spec filters and value facets.
  for (const char* sql : {
           "CREATE INDEX idx_parts_category_stock ON parts(category_id, stock, manufacturer_id, package);",
           "CREATE INDEX idx_parts_stock_category ON parts(stock, category_id, manufacturer_id, package);",
           "CREATE INDEX idx_parts_package_stock ON parts(package, stock, category_id, manufacturer_id);",
           "CREATE INDEX idx_parts_manufacturer_stock ON parts(manufacturer_id, stock, category_id);",
           "CREATE INDEX idx_specs_lcsc_key ON part_specs(lcsc, key, value_text);",
           "CREATE INDEX idx_specs_key_value ON part_specs(key, value_text, lcsc);",
           "CREATE INDEX idx_categories_name ON categories(category, subcategory);",
       }) {
    if (!(st = w.exec(sql))) return st;
  }
  if (!(st = w.exec("INSERT INTO parts_fts(parts_fts) VALUES('optimize'); COMMIT; ANALYZE;"))) return st;
  // ANALYZE records the average category, which hides the skew: the
  // categories people browse (resistors, capacitors) hold most parts, and
  // sorting all of them by stock is far slower than walking the stock index.
  // Record a category name as unselective so the planner walks the index.
  if (!(st = w.exec("UPDATE sqlite_stat1 SET stat = (SELECT COUNT(*) FROM categories) || ' ' || "
                    "MAX(1, (SELECT COUNT(*) FROM categories) / 2) || ' 1' WHERE idx = 'idx_categories_name';")))
    return st;
  if (variant->wal && !(st = w.exec("PRAGMA journal_mode=WAL;"))) return st;
  if (!variant->wal && !(st = w.exec("PRAGMA journal_mode=DELETE;"))) return st;

  if (want_manifest) {
    Json m = Json::object();
    m["seed"] = options.seed;
    m["variant"] = options.variant;
    Json cats = Json::array();
    for (std::size_t i = 0; i < subs.size(); ++i) {
      cats.push_back({{"id", i + 1}, {"category", subs[i].category}, {"subcategory", subs[i].subcategory ? Json(subs[i].subcategory) : Json(nullptr)}});
    }
    m["categories"] = std::move(cats);
    Json fcs = Json::array();
    for (const auto& [k, v] : facets) {
      fcs.push_back({{"category_id", std::get<0>(k)}, {"key", std::get<1>(k)}, {"kind", std::get<2>(k)},
                     {"unit", v.second ? Json(v.second) : Json(nullptr)}, {"part_count", v.first}});
    }
    m["facet_catalog"] = std::move(fcs);
    m["parts"] = std::move(man_parts);
    std::ofstream f(manifest, std::ios::binary | std::ios::trunc);
    if (!f) return fail("cannot write " + manifest.string());
    f << m.dump();
    if (!f) return fail("cannot write " + manifest.string());
  }
  return ok_status();
}

}  // namespace qm::gen
