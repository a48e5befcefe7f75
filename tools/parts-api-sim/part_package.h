#pragma once

// The simulator's package model, shared by its part-data generators: the
// package families, what classify() reads out of a package text, where the
// pads sit, and the three generators (footprint, symbol, STEP model), one
// file each. Internal to the simulator; part_data.h is the surface.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tools/parts-api-sim/part_data.h"

namespace qm::sim::part {

using Json = nlohmann::ordered_json;

enum class Family { chip, sod, sot, sot_tab, dual_row, dual_no_lead, quad_no_lead, quad_lead, dip, axial, header, usb_c };

struct Package {
  Family family = Family::chip;
  int pins = 2;              // signal pins; an exposed pad or tab is extra
  bool exposed_pad = false;  // numbered pins + 1
  double body_x = 1.6;       // across the pad rows (chips: along the part)
  double body_y = 0.8;
  double body_z = 0.5;
  double pitch = 0.0;
  double pad_w = 0.8;  // pad size of a left-side pad (x across, y along)
  double pad_h = 0.95;
  double row_x = 0.825;  // pad centre distance from the part's centre, across
  int cols = 1;          // headers: pins across
  int rows = 1;          // headers: pins along
  std::string name;      // footprint name
  std::string code;      // chip size code ("0603")
};

// One pad: its number, centre and size (mm, y down) before rotation.
struct PadSpot {
  std::string number;
  double x, y;
  double w, h;        // before rotation
  double rotation = 0;
};

// The extent of the pads and the body: min x, min y, max x, max y.
struct Box2 {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  void add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

std::string upper(std::string s);
bool has(const std::string& text, std::string_view what);
// Every line followed by a line feed: the layout of a STEP data section and
// of a symbol_ndjson text.
std::string joined_lines(const std::vector<std::string>& lines);
// v with at most `decimals` decimals and no trailing zeros.
std::string fmt(double v, int decimals = 2);
// v rounded to 0.1 µm, without negative zero.
double r4(double v);
// A coordinate as JSON: whole values as integers (10, not 10.0).
Json num(double v);

// The package a part comes in, from its package text, category and joints.
Package classify(const PartRow& part);
// Pad centres of a package, pin 1 first, exposed pad or tab last.
std::vector<PadSpot> pad_spots(const Package& p);
bool through_hole(const Package& p);
// The reference designator prefix with "?", such as "R?".
std::string designator_of(const PartRow& part, const Package& p);

// The generators: the qmfp document, the symbol_ndjson text and the STEP
// file of a part in its package.
Json footprint_doc(const PartRow& part, const Package& p);
std::string symbol_text(const PartRow& part, const Package& p);
std::string step_text(const PartRow& part, const Package& p);

}  // namespace qm::sim::part
