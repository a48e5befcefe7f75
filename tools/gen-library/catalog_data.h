#pragma once

// The fixed tables the generator draws from: the category tree with its
// weights and the kind of part each subcategory holds, and the manufacturer
// names (real leaders per kind, then a shared pool of smaller makers).

#include <string_view>
#include <vector>

namespace qm::gen {

enum class Kind {
  chip_resistor, tht_resistor, resistor_array, current_sense, mlcc, electrolytic, power_inductor, ferrite_bead,
  schottky, switching_diode, zener, tvs, mosfet, bjt, op_amp, comparator, ldo, dc_dc, mcu, eeprom, nor_flash,
  usb_ic, rs485, logic, led, pin_header, usb_connector, crystal, tactile, dev_board,
};

struct Subcategory {
  const char* category;
  const char* subcategory;  // nullptr: stored as NULL
  Kind kind;
  double weight;  // share of parts, relative
};

const std::vector<Subcategory>& subcategories();

// Well-known makers of a kind, most used first.
const std::vector<std::string_view>& leaders(Kind kind);

// Every manufacturer name, leaders first, then the pool (unique names).
const std::vector<std::string_view>& all_manufacturers();

// Where the pool starts in all_manufacturers().
std::size_t pool_start();

}  // namespace qm::gen
