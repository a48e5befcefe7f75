// Value texts and codes, and the preferred-number draws.
#include "tools/gen-library/value_codes.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace qm::gen {

// Tries the prefixes from the largest down and takes the first whose scale the magnitude reaches,
// so 4700 ends at "k" as "4.7k" plus the unit. Zero returns earlier because it reaches no scale.
std::string si(double v, const char* unit) {
  static const std::pair<double, const char*> prefixes[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""},
                                                            {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}};
  if (v == 0) return std::string("0") + unit;
  for (const auto& [scale, prefix] : prefixes) {
    // The factor 0.9999 lets a value just short of a scale take that prefix: 999.95 becomes "1k",
    // where "%.3g" without a prefix would print "1e+03".
    if (std::fabs(v) >= scale * 0.9999) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3g", v / scale);
      return std::string(buf) + prefix + unit;
    }
  }
  // Values below the smallest scale stay in pico, so 5e-13 gives "0.5p".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v / 1e-12);
  return std::string(buf) + "p" + unit;
}

std::string r_code(double ohms) {
  auto code = [](double v, char sep) {
    char buf[32];
    // The tolerance absorbs the rounding of the divisions below, so a whole number prints without
    // a decimal digit.
    if (std::fabs(v - std::round(v)) < 1e-9) {
      std::snprintf(buf, sizeof buf, "%.0f%c", v, sep);
    } else {
      const double whole = std::floor(v);
      // The separator stands in for the decimal point: 4700 arrives as 4.7, giving whole 4 and
      // digit 7, so "4K7".
      std::snprintf(buf, sizeof buf, "%.0f%c%.0f", whole, sep, std::round((v - whole) * 10));
    }
    return std::string(buf);
  };
  if (ohms > 0 && ohms < 1) {  // milliohms: R033 for 33 mΩ
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", ohms);
    // Skips the leading "0." of the text: 0.47 prints as "0.470", leaving "470", which is trimmed
    // to "R47".
    std::string digits(buf + 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return "R" + digits;
  }
  if (ohms >= 1e6) return code(ohms / 1e6, 'M');
  if (ohms >= 1e3) return code(ohms / 1e3, 'K');
  return code(ohms, 'R');
}

// Divides by ten until two digits remain and counts the steps: 100000 takes four, leaving 10, so
// the code is "104".
std::string eia3(double v) {
  int exp = 0;
  while (v >= 100 && exp < 9) v /= 10, ++exp;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02.0f%d", std::round(v), exp);
  return buf;
}

std::string value_code(double v) {
  if (v >= 10) return eia3(v);
  std::string code = r_code(v);
  if (code.back() == 'R') code += '0';  // "1R0"
  return code;
}

const std::vector<double> kE12 = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
const std::vector<double> kE24 = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0,
                                  3.3, 3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};

double preferred_value(Rng& rng, const std::vector<double>& series, int lo_decade, int hi_decade) {
  const int decade = lo_decade + static_cast<int>(rng.below(static_cast<std::size_t>(hi_decade - lo_decade + 1)));
  double m = rng.chance(0.45) ? std::vector<double>{1.0, 2.2, 4.7, 1.0}[rng.below(4)] : rng.pick(series);
  return m * std::pow(10.0, decade);
}

}  // namespace qm::gen
