#pragma once

// What each kind of part looks like: its part number as its maker writes it,
// package, description, spec values and base price, drawn from the random
// source in a fixed order (changing that order changes every library a seed
// gives).

#include <string>

#include "tools/gen-library/catalog_data.h"
#include "tools/gen-library/part_row.h"
#include "tools/gen-library/rng.h"

namespace qm::gen {

// Fills mfr, package, description and specs of one part and may change
// `maker` (the manufacturer name drawn for it) to the part number's own
// maker; `price` is set to its base unit price.
void fill_part(Rng& rng, Kind kind, std::string& maker, PartRow& p, double& price);

// The number of solder joints of a package.
int pins_of(const std::string& package);

}  // namespace qm::gen
