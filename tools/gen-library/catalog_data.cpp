// The category tree and manufacturer names of generated libraries.
#include "tools/gen-library/catalog_data.h"

#include <map>
#include <set>
#include <string>

namespace qm::gen {

// The position in this table is an identity: write_categories and write_manifest both number the
// rows from 1 in this order, and a test that reads the manifest takes category_id - 1 as the
// index. Inserting or reordering rows therefore renumbers the categories of every library
// generated afterwards.
const std::vector<Subcategory>& subcategories() {
  // The weights are relative and need not add up to a round figure. They sum to 917 here, so chip
  // resistors with 300 stand for about 33 percent of the parts and the MLCC row with 220 for about
  // 24 percent. The table is built on the first call and lives until the program ends, so
  // references to it may be kept.
  static const std::vector<Subcategory> table = {
      {"Resistors", "Chip Resistor - Surface Mount", Kind::chip_resistor, 300},
      {"Resistors", "Through Hole Resistors", Kind::tht_resistor, 12},
      {"Resistors", "Resistor Networks & Arrays", Kind::resistor_array, 8},
      {"Resistors", "Current Sense Resistors", Kind::current_sense, 10},
      {"Capacitors", "Multilayer Ceramic Capacitors MLCC - SMD/SMT", Kind::mlcc, 220},
      {"Capacitors", "Aluminum Electrolytic Capacitors - SMD", Kind::electrolytic, 25},
      {"Inductors & Chokes & Transformers", "Power Inductors", Kind::power_inductor, 30},
      {"Inductors & Chokes & Transformers", "Ferrite Beads", Kind::ferrite_bead, 15},
      {"Diodes", "Schottky Diodes", Kind::schottky, 18},
      {"Diodes", "Switching Diodes", Kind::switching_diode, 10},
      {"Diodes", "Zener Diodes", Kind::zener, 16},
      {"Diodes", "TVS", Kind::tvs, 12},
      {"Transistors", "MOSFETs", Kind::mosfet, 30},
      {"Transistors", "Bipolar Transistors - BJT", Kind::bjt, 15},
      {"Amplifiers", "Operational Amplifiers", Kind::op_amp, 22},
      {"Amplifiers", "Comparators", Kind::comparator, 6},
      {"Power Management ICs", "Linear Voltage Regulators (LDO)", Kind::ldo, 25},
      {"Power Management ICs", "DC-DC Converters", Kind::dc_dc, 18},
      {"Embedded Processors & Controllers", "Microcontrollers (MCU/MPU/SOC)", Kind::mcu, 20},
      {"Memory", "EEPROM", Kind::eeprom, 6},
      {"Memory", "NOR FLASH", Kind::nor_flash, 6},
      {"Interface ICs", "USB ICs", Kind::usb_ic, 5},
      {"Interface ICs", "RS-485/RS-422 ICs", Kind::rs485, 5},
      {"Logic", "Gates", Kind::logic, 8},
      {"Optoelectronics", "LED Indication - Discrete", Kind::led, 25},
      {"Connectors", "Pin Headers", Kind::pin_header, 20},
      {"Connectors", "USB Connectors", Kind::usb_connector, 8},
      {"Crystals, Oscillators, Resonators", "Crystals", Kind::crystal, 10},
      {"Switches", "Tactile Switches", Kind::tactile, 10},
      {"Development Boards & Tools", nullptr, Kind::dev_board, 2},
  };
  return table;
}

namespace {

// Every Kind has an entry, and leaders() depends on that. A new enumerator needs a row here as
// well as one in subcategories().
const std::map<Kind, std::vector<std::string_view>>& leader_table() {
  // A std::map walks its keys in enum order, whatever order the rows are written in.
  // all_manufacturers() follows that walk, so moving an enumerator of Kind changes the maker ids.
  // The views point at string literals and never dangle.
  static const std::map<Kind, std::vector<std::string_view>> table = {
      {Kind::chip_resistor, {"YAGEO", "UNI-ROYAL(Uniroyal Elec)", "FOJAN", "Viking Tech", "Vishay Intertech", "KOA Speer"}},
      {Kind::tht_resistor, {"YAGEO", "UNI-ROYAL(Uniroyal Elec)", "Vishay Intertech"}},
      {Kind::resistor_array, {"YAGEO", "UNI-ROYAL(Uniroyal Elec)", "Bourns"}},
      {Kind::current_sense, {"UNI-ROYAL(Uniroyal Elec)", "Ralec Electronics", "Vishay Intertech", "Bourns"}},
      {Kind::mlcc, {"Samsung Electro-Mechanics", "Murata Electronics", "YAGEO", "FH (Guangdong Fenghua Advanced Tech)", "TDK", "CCTC"}},
      {Kind::electrolytic, {"Lelon", "Nichicon", "Panasonic", "ROQANG"}},
      {Kind::power_inductor, {"Sunlord", "TDK", "Murata Electronics", "Coilcraft", "CODACA"}},
      {Kind::ferrite_bead, {"Sunlord", "Murata Electronics", "TDK"}},
      {Kind::schottky, {"MDD(Microdiode Semiconductor)", "onsemi", "Vishay Intertech", "Diodes Incorporated"}},
      {Kind::switching_diode, {"Nexperia", "onsemi", "MDD(Microdiode Semiconductor)", "Diodes Incorporated"}},
      {Kind::zener, {"Nexperia", "onsemi", "Diodes Incorporated", "MDD(Microdiode Semiconductor)"}},
      {Kind::tvs, {"Littelfuse", "Bourns", "Nexperia", "Semtech"}},
      {Kind::mosfet, {"Alpha & Omega Semicon", "Infineon Technologies", "Nexperia", "onsemi", "Vishay Intertech"}},
      {Kind::bjt, {"Nexperia", "onsemi", "Diodes Incorporated", "JSMSEMI"}},
      {Kind::op_amp, {"Texas Instruments", "STMicroelectronics", "Microchip Tech", "Analog Devices", "3PEAK", "SGMICRO"}},
      {Kind::comparator, {"Texas Instruments", "STMicroelectronics", "Microchip Tech"}},
      {Kind::ldo, {"Texas Instruments", "Microchip Tech", "Diodes Incorporated", "TOREX", "Richtek Tech"}},
      {Kind::dc_dc, {"Texas Instruments", "Richtek Tech", "MPS(Monolithic Power Systems)", "Silergy Corp"}},
      {Kind::mcu, {"STMicroelectronics", "Microchip Tech", "Espressif Systems", "GigaDevice Semiconductor", "Nuvoton Tech", "WCH(Jiangsu Qin Heng)"}},
      {Kind::eeprom, {"Microchip Tech", "STMicroelectronics", "onsemi"}},
      {Kind::nor_flash, {"Winbond Electronics", "GigaDevice Semiconductor", "Macronix"}},
      {Kind::usb_ic, {"WCH(Jiangsu Qin Heng)", "Silicon Labs", "FTDI"}},
      {Kind::rs485, {"Texas Instruments", "Analog Devices", "Maxim Integrated"}},
      {Kind::logic, {"Texas Instruments", "Nexperia", "onsemi"}},
      {Kind::led, {"Hubei KENTO Elec", "Everlight Elec", "XINGLIGHT", "Foshan NationStar Optoelectronics"}},
      {Kind::pin_header, {"BOOMELE(Boom Precision Elec)", "XKB Connectivity", "Samtec"}},
      {Kind::usb_connector, {"Korean Hroparts Elec", "SHOU HAN", "GCT"}},
      {Kind::crystal, {"Yangxing Tech", "Seiko Epson", "TXC Corp"}},
      {Kind::tactile, {"XKB Connectivity", "C&K", "ALPSALPINE"}},
      {Kind::dev_board, {"Espressif Systems", "Raspberry Pi", "Arduino"}},
  };
  return table;
}

// Smaller makers, built from syllables so the pool is large but fixed.
std::vector<std::string> pool_names() {
  // The lengths of these three arrays, 16, 10 and 6, are repeated as the moduli in the loop below
  // and have to change together with them.
  static const char* first[] = {"Shen", "Xin", "Hua", "Jing", "Guo", "Tai", "Ming", "Kai", "Yuan", "Sheng",
                                "Hong", "Feng", "Long", "Chang", "Bai", "Jin"};
  static const char* second[] = {"zhen", "da", "wei", "tong", "xing", "li", "hao", "rui", "cheng", "yang"};
  static const char* third[] = {" Electronics", " Semiconductor", " Micro", " Tech", " Components", " Elec"};
  std::vector<std::string> names;
  // Each turn adds one name, so i runs from 0 to 259.
  for (std::size_t i = 0; names.size() < 260; ++i) {
    // The first syllable changes at every step, the second after 16 steps, and the pair repeats
    // after 160. The i / 160 term shifts the ending on the second round: names i and i + 160 share
    // both syllables, but their endings lie 161 % 6 = 5 places apart, so all 260 names differ. For
    // example, i = 17 takes first[1], second[1] and third[5].
    names.push_back(std::string(first[i % 16]) + second[(i / 16) % 10] + third[(i / 160 + i) % 6]);
  }
  return names;
}

}  // namespace

// at() throws std::out_of_range for a kind without a row instead of adding an empty one.
const std::vector<std::string_view>& leaders(Kind kind) { return leader_table().at(kind); }

const std::vector<std::string_view>& all_manufacturers() {
  // The list below holds views into these strings, so the pool has to be static too and must not
  // change once the list is built.
  static const std::vector<std::string> pool = pool_names();
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> out;
    std::set<std::string_view> seen;
    for (const auto& [kind, names] : leader_table()) {
      for (auto n : names) {
        // A maker listed under several kinds is kept once, at its first appearance. The six
        // chip_resistor names take positions 0 to 5, the tht_resistor names add nothing, and the
        // one new resistor_array name lands at position 6.
        if (seen.insert(n).second) out.push_back(n);
      }
    }
    // The pool follows after every leader, which is what lets pool_start() be a plain count. A
    // pool name equal to a leader would be skipped, so names stay unique.
    for (const auto& n : pool) {
      if (seen.insert(n).second) out.push_back(n);
    }
    return out;
  }();
  return all;
}

// Counts the distinct leader names afresh. As all_manufacturers() puts each of them in front of
// the pool exactly once, that count is also the index of the first pool name.
std::size_t pool_start() {
  static const std::size_t start = [] {
    const auto& all = all_manufacturers();
    std::set<std::string_view> leaders_seen;
    for (const auto& [kind, names] : leader_table()) leaders_seen.insert(names.begin(), names.end());
    // The comparison caps the result at the length of the list, so it is at worst the end position
    // and never beyond it.
    return leaders_seen.size() <= all.size() ? leaders_seen.size() : all.size();
  }();
  return start;
}

}  // namespace qm::gen
