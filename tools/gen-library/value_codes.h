#pragma once

// Component values as part numbers and descriptions write them: SI texts,
// resistor and EIA codes, and the preferred-number series values are drawn
// from.

#include <string>
#include <vector>

#include "tools/gen-library/rng.h"

namespace qm::gen {

// "4.7k", "100", "1M" style: the mantissa with at most three significant
// digits and the SI prefix.
std::string si(double v, const char* unit);

// Resistor codes as makers print them: 10K, 4K7, 100R, 1M.
std::string r_code(double ohms);

// EIA three-digit code of a value in base units (pF for capacitors, ohms).
std::string eia3(double v);

// The code in a part number: three digits from 10 units on ("104"),
// "4R7" and "R47" below.
std::string value_code(double v);

extern const std::vector<double> kE12;
extern const std::vector<double> kE24;

// A preferred value: popular ones (1, 2.2, 4.7 and 10 per decade) more often.
double preferred_value(Rng& rng, const std::vector<double>& series, int lo_decade, int hi_decade);

}  // namespace qm::gen
