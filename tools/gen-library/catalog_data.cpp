// The category tree and manufacturer names of generated libraries.
#include "tools/gen-library/catalog_data.h"

#include <map>
#include <set>
#include <string>

namespace qm::gen {

const std::vector<Subcategory>& subcategories() {
  static const std::vector<Subcategory> table = {
      {"Resistors", "Chip Resistor - Surface Mount", Kind::ChipResistor, 300},
      {"Resistors", "Through Hole Resistors", Kind::ThtResistor, 12},
      {"Resistors", "Resistor Networks & Arrays", Kind::ResistorArray, 8},
      {"Resistors", "Current Sense Resistors", Kind::CurrentSense, 10},
      {"Capacitors", "Multilayer Ceramic Capacitors MLCC - SMD/SMT", Kind::Mlcc, 220},
      {"Capacitors", "Aluminum Electrolytic Capacitors - SMD", Kind::Electrolytic, 25},
      {"Inductors & Chokes & Transformers", "Power Inductors", Kind::PowerInductor, 30},
      {"Inductors & Chokes & Transformers", "Ferrite Beads", Kind::FerriteBead, 15},
      {"Diodes", "Schottky Diodes", Kind::Schottky, 18},
      {"Diodes", "Switching Diodes", Kind::SwitchingDiode, 10},
      {"Diodes", "Zener Diodes", Kind::Zener, 16},
      {"Diodes", "TVS", Kind::Tvs, 12},
      {"Transistors", "MOSFETs", Kind::Mosfet, 30},
      {"Transistors", "Bipolar Transistors - BJT", Kind::Bjt, 15},
      {"Amplifiers", "Operational Amplifiers", Kind::OpAmp, 22},
      {"Amplifiers", "Comparators", Kind::Comparator, 6},
      {"Power Management ICs", "Linear Voltage Regulators (LDO)", Kind::Ldo, 25},
      {"Power Management ICs", "DC-DC Converters", Kind::DcDc, 18},
      {"Embedded Processors & Controllers", "Microcontrollers (MCU/MPU/SOC)", Kind::Mcu, 20},
      {"Memory", "EEPROM", Kind::Eeprom, 6},
      {"Memory", "NOR FLASH", Kind::NorFlash, 6},
      {"Interface ICs", "USB ICs", Kind::UsbIc, 5},
      {"Interface ICs", "RS-485/RS-422 ICs", Kind::Rs485, 5},
      {"Logic", "Gates", Kind::Logic, 8},
      {"Optoelectronics", "LED Indication - Discrete", Kind::Led, 25},
      {"Connectors", "Pin Headers", Kind::PinHeader, 20},
      {"Connectors", "USB Connectors", Kind::UsbConnector, 8},
      {"Crystals, Oscillators, Resonators", "Crystals", Kind::Crystal, 10},
      {"Switches", "Tactile Switches", Kind::Tactile, 10},
      {"Development Boards & Tools", nullptr, Kind::DevBoard, 2},
  };
  return table;
}

namespace {

const std::map<Kind, std::vector<std::string_view>>& leader_table() {
  static const std::map<Kind, std::vector<std::string_view>> table = {
      {Kind::ChipResistor, {"YAGEO", "UNI-ROYAL(Uniroyal Elec)", "FOJAN", "Viking Tech", "Vishay Intertech", "KOA Speer"}},
      {Kind::ThtResistor, {"YAGEO", "UNI-ROYAL(Uniroyal Elec)", "Vishay Intertech"}},
      {Kind::ResistorArray, {"YAGEO", "UNI-ROYAL(Uniroyal Elec)", "Bourns"}},
      {Kind::CurrentSense, {"UNI-ROYAL(Uniroyal Elec)", "Ralec Electronics", "Vishay Intertech", "Bourns"}},
      {Kind::Mlcc, {"Samsung Electro-Mechanics", "Murata Electronics", "YAGEO", "FH (Guangdong Fenghua Advanced Tech)", "TDK", "CCTC"}},
      {Kind::Electrolytic, {"Lelon", "Nichicon", "Panasonic", "ROQANG"}},
      {Kind::PowerInductor, {"Sunlord", "TDK", "Murata Electronics", "Coilcraft", "CODACA"}},
      {Kind::FerriteBead, {"Sunlord", "Murata Electronics", "TDK"}},
      {Kind::Schottky, {"MDD(Microdiode Semiconductor)", "onsemi", "Vishay Intertech", "Diodes Incorporated"}},
      {Kind::SwitchingDiode, {"Nexperia", "onsemi", "MDD(Microdiode Semiconductor)", "Diodes Incorporated"}},
      {Kind::Zener, {"Nexperia", "onsemi", "Diodes Incorporated", "MDD(Microdiode Semiconductor)"}},
      {Kind::Tvs, {"Littelfuse", "Bourns", "Nexperia", "Semtech"}},
      {Kind::Mosfet, {"Alpha & Omega Semicon", "Infineon Technologies", "Nexperia", "onsemi", "Vishay Intertech"}},
      {Kind::Bjt, {"Nexperia", "onsemi", "Diodes Incorporated", "JSMSEMI"}},
      {Kind::OpAmp, {"Texas Instruments", "STMicroelectronics", "Microchip Tech", "Analog Devices", "3PEAK", "SGMICRO"}},
      {Kind::Comparator, {"Texas Instruments", "STMicroelectronics", "Microchip Tech"}},
      {Kind::Ldo, {"Texas Instruments", "Microchip Tech", "Diodes Incorporated", "TOREX", "Richtek Tech"}},
      {Kind::DcDc, {"Texas Instruments", "Richtek Tech", "MPS(Monolithic Power Systems)", "Silergy Corp"}},
      {Kind::Mcu, {"STMicroelectronics", "Microchip Tech", "Espressif Systems", "GigaDevice Semiconductor", "Nuvoton Tech", "WCH(Jiangsu Qin Heng)"}},
      {Kind::Eeprom, {"Microchip Tech", "STMicroelectronics", "onsemi"}},
      {Kind::NorFlash, {"Winbond Electronics", "GigaDevice Semiconductor", "Macronix"}},
      {Kind::UsbIc, {"WCH(Jiangsu Qin Heng)", "Silicon Labs", "FTDI"}},
      {Kind::Rs485, {"Texas Instruments", "Analog Devices", "Maxim Integrated"}},
      {Kind::Logic, {"Texas Instruments", "Nexperia", "onsemi"}},
      {Kind::Led, {"Hubei KENTO Elec", "Everlight Elec", "XINGLIGHT", "Foshan NationStar Optoelectronics"}},
      {Kind::PinHeader, {"BOOMELE(Boom Precision Elec)", "XKB Connectivity", "Samtec"}},
      {Kind::UsbConnector, {"Korean Hroparts Elec", "SHOU HAN", "GCT"}},
      {Kind::Crystal, {"Yangxing Tech", "Seiko Epson", "TXC Corp"}},
      {Kind::Tactile, {"XKB Connectivity", "C&K", "ALPSALPINE"}},
      {Kind::DevBoard, {"Espressif Systems", "Raspberry Pi", "Arduino"}},
  };
  return table;
}

// Smaller makers, built from syllables so the pool is large but fixed.
std::vector<std::string> pool_names() {
  static const char* first[] = {"Shen", "Xin", "Hua", "Jing", "Guo", "Tai", "Ming", "Kai", "Yuan", "Sheng",
                                "Hong", "Feng", "Long", "Chang", "Bai", "Jin"};
  static const char* second[] = {"zhen", "da", "wei", "tong", "xing", "li", "hao", "rui", "cheng", "yang"};
  static const char* third[] = {" Electronics", " Semiconductor", " Micro", " Tech", " Components", " Elec"};
  std::vector<std::string> names;
  for (std::size_t i = 0; names.size() < 260; ++i) {
    names.push_back(std::string(first[i % 16]) + second[(i / 16) % 10] + third[(i / 160 + i) % 6]);
  }
  return names;
}

}  // namespace

const std::vector<std::string_view>& leaders(Kind kind) { return leader_table().at(kind); }

const std::vector<std::string_view>& all_manufacturers() {
  static const std::vector<std::string> pool = pool_names();
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> out;
    std::set<std::string_view> seen;
    for (const auto& [kind, names] : leader_table()) {
      for (auto n : names) {
        if (seen.insert(n).second) out.push_back(n);
      }
    }
    for (const auto& n : pool) {
      if (seen.insert(n).second) out.push_back(n);
    }
    return out;
  }();
  return all;
}

std::size_t pool_start() {
  static const std::size_t start = [] {
    const auto& all = all_manufacturers();
    std::set<std::string_view> leaders_seen;
    for (const auto& [kind, names] : leader_table()) leaders_seen.insert(names.begin(), names.end());
    return leaders_seen.size() <= all.size() ? leaders_seen.size() : all.size();
  }();
  return start;
}

}  // namespace qm::gen
