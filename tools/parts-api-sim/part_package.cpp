// The package model's shared pieces: the text helpers the generators use
// and where each pad of a package sits (what a package text names is
// part_classify.cpp's).
#include "tools/parts-api-sim/part_package.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace qm::sim::part {

// Supplies the text and number helpers the generators share and computes where the pads of each
// package family sit. pad_spots depends on nothing but the Package: it picks the layout by family,
// numbers the pads in board order and appends an exposed pad last, which footprint_doc relies on.
// Axial parts and headers put pin 1 at the origin, while the row and quad families are laid out
// around it. num builds on r4, so JSON coordinates are rounded before they are tested for being
// whole.
std::string upper(std::string s) {
  // The cast to unsigned char matters for non-ASCII bytes, since toupper is undefined for negative
  // values other than EOF.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string fmt(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // Zeros are trimmed only after a decimal point, otherwise 100 printed with no decimals would
  // shrink to 1. 2.50 becomes 2.5 and 3.00 becomes 3.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

double r4(double v) {
  double r = std::round(v * 10000.0) / 10000.0;
  return r == 0 ? 0.0 : r;  // no negative zero
}

Json num(double v) {
  v = r4(v);
  // The magnitude limit keeps the cast within the range of int64. Infinity fails it and NaN fails
  // the comparison with its floor, so both stay doubles.
  if (v == std::floor(v) && std::abs(v) < 1e15) return Json(static_cast<std::int64_t>(v));
  return Json(v);
}

std::vector<PadSpot> pad_spots(const Package& p) {
  std::vector<PadSpot> out;
  auto add = [&](int n, double x, double y, double w, double h, double rot = 0) {
    out.push_back({std::to_string(n), x, y, w, h, rot});
  };
  switch (p.family) {
    case Family::chip:
    case Family::sod:
      add(1, -p.row_x, 0, p.pad_w, p.pad_h);
      add(2, p.row_x, 0, p.pad_w, p.pad_h);
      break;
    case Family::sot: {
      const double c = p.row_x, s = p.pitch;
      // Here the pitch is the step from the middle to an outer pin, so pins 1 and 2 of a three-pin
      // part lie two pitches apart.
      if (p.pins == 3) {
        add(1, -c, -s, p.pad_w, p.pad_h);
        add(2, -c, s, p.pad_w, p.pad_h);
        add(3, c, 0, p.pad_w, p.pad_h);
      } else {
        add(1, -c, -s, p.pad_w, p.pad_h);
        add(2, -c, 0, p.pad_w, p.pad_h);
        add(3, -c, s, p.pad_w, p.pad_h);
        if (p.pins == 5) {
          add(4, c, s, p.pad_w, p.pad_h);
          add(5, c, -s, p.pad_w, p.pad_h);
        } else {
          add(4, c, s, p.pad_w, p.pad_h);
          add(5, c, 0, p.pad_w, p.pad_h);
          add(6, c, -s, p.pad_w, p.pad_h);
        }
      }
      break;
    }
    case Family::sot_tab: {
      for (int i = 0; i < 3; ++i) add(i + 1, -p.row_x, (i - 1) * p.pitch, p.pad_w, p.pad_h);
      // The tab is pin 2 electrically.
      bool big = p.body_y > 5;
      // The smaller tab is widened by 0.6 and moved inwards by 0.3, so its outer edge stays at
      // row_x + pad_w / 2 and the pads remain symmetric about the origin.
      out.push_back({"2", p.row_x - (big ? 0 : 0.3), 0, big ? p.pad_w : p.pad_w + 0.6,
                     big ? 3.25 : 2.0, 0});
      break;
    }
    case Family::dual_row:
    case Family::dual_no_lead:
    case Family::dip: {
      // The pin count has to be even, as the division drops a remainder.
      const int side = p.pins / 2;
      // The left row runs down and the right row runs back up. With 8 pins at 1.27, pin 1 sits at
      // -1.905, pin 4 at 1.905, and pin 5 faces pin 4.
      for (int i = 0; i < side; ++i) add(i + 1, -p.row_x, (i - (side - 1) / 2.0) * p.pitch, p.pad_w, p.pad_h);
      for (int i = 0; i < side; ++i)
        add(side + i + 1, p.row_x, ((side - 1) / 2.0 - i) * p.pitch, p.pad_w, p.pad_h);
      break;
    }
    case Family::quad_no_lead:
    case Family::quad_lead: {
      const int k = p.pins / 4;
      // Leaded quads turn the top and bottom pads by 90 degrees, leadless ones swap width and
      // height instead. Both cover the same area, but consumers see a different rotation.
      const bool rotate = p.family == Family::quad_lead;
      int n = 1;
      for (int i = 0; i < k; ++i) add(n++, -p.row_x, (i - (k - 1) / 2.0) * p.pitch, p.pad_w, p.pad_h);
      for (int i = 0; i < k; ++i) {
        double x = (i - (k - 1) / 2.0) * p.pitch;
        if (rotate) add(n++, x, p.row_x, p.pad_w, p.pad_h, 90);
        else add(n++, x, p.row_x, p.pad_h, p.pad_w);
      }
      for (int i = 0; i < k; ++i) add(n++, p.row_x, ((k - 1) / 2.0 - i) * p.pitch, p.pad_w, p.pad_h);
      for (int i = 0; i < k; ++i) {
        double x = ((k - 1) / 2.0 - i) * p.pitch;
        if (rotate) add(n++, x, -p.row_x, p.pad_w, p.pad_h, 90);
        else add(n++, x, -p.row_x, p.pad_h, p.pad_w);
      }
      break;
    }
    case Family::axial:
      add(1, 0, 0, p.pad_w, p.pad_h);
      add(2, p.pitch, 0, p.pad_w, p.pad_h);
      break;
    case Family::header:
      // Pins count across first: with two columns pin 2 is beside pin 1 and pin 3 is below it.
      for (int i = 0; i < p.pins; ++i) add(i + 1, (i % p.cols) * p.pitch, (i / p.cols) * p.pitch, p.pad_w, p.pad_h);
      break;
    case Family::usb_c: {
      // The 16-pin receptacle's contact names as pad numbers, the shell's
      // four legs, and two locating holes.
      static const char* contacts[] = {"A1", "B12", "A4", "B9", "B8", "A5", "B7", "A6",
                                       "A7", "B6", "A8", "B5", "B4", "A9", "B1", "A12"};
      const double xs[] = {-3.2, -2.4, -1.75, -1.25, -0.75, -0.25, 0.25, 0.75, 1.25, 1.75, 2.4, 3.2};
      int n = 0;
      for (int i = 0; i < 12; ++i) {
        // Four of the twelve lands carry two contacts, which uses up all sixteen names; the order
        // of the names must match xs.
        const bool doubled = i == 0 || i == 1 || i == 10 || i == 11;
        // The outer contacts of both rows share one land: two pads, stacked.
        out.push_back({contacts[n++], xs[i], -3.3, doubled ? 0.6 : 0.3, 1.15, 0});
        if (doubled) out.push_back({contacts[n++], xs[i], -3.3, 0.6, 1.15, 0});
      }
      for (double x : {-4.32, 4.32}) {
        out.push_back({"S1", x, -2.78, 1.0, 2.1, 0});
        out.push_back({"S1", x, 1.1, 1.0, 1.6, 0});
      }
      out.push_back({"", -2.89, -2.2, 0.65, 0.65, 0});
      out.push_back({"", 2.89, -2.2, 0.65, 0.65, 0});
      break;
    }
  }
  if (p.exposed_pad) {
    double ex, ey;
    if (p.family == Family::quad_no_lead) {
      // The pad is square, at most 60% of the body, and keeps 0.2 mm from the signal pads where it
      // can: a 3 mm body with 0.8 mm pads gives min(1.8, 1.0) = 1.0. The floor is 0.6.
      ex = ey = std::max(0.6, std::min(p.body_x * 0.6, p.body_x - 2 * (p.pad_w + 0.2)));
    } else if (p.family == Family::dual_no_lead) {
      ex = std::max(0.5, p.body_x - 2 * (p.pad_w + 0.25));
      ey = p.body_y * 0.75;
    } else {
      ex = p.body_x * 0.6;
      ey = p.body_y * 0.6;
    }
    out.push_back({std::to_string(p.pins + 1), 0, 0, r4(ex), r4(ey), 0});
  }
  return out;
}

// USB-C counts as surface mount despite its plated shell legs, because its contacts are SMD pads;
// footprint_doc handles the legs and holes separately.
bool through_hole(const Package& p) {
  return p.family == Family::dip || p.family == Family::axial || p.family == Family::header;
}

}  // namespace qm::sim::part
