// The qmfp footprint of a package: pads with their layers, the fabrication
// outline, silk screen clear of the pads, the courtyard and the texts.
// Millimetres, y down.
#include "tools/parts-api-sim/part_package.h"

#include <algorithm>
#include <cmath>

namespace qm::sim::part {
namespace {

// Builds a package's footprint as one ordered JSON document. footprint_doc takes the pad list from
// pad_spots, writes a JSON pad for each spot and widens a running extent as it goes. The body
// outline, silk screen, courtyard and text positions are then derived from that extent or from the
// package sizes, so the pads have to be complete before a shape is drawn. Nothing is kept between
// calls, and the small helpers only shape the JSON for points, lines, rectangles and texts.
Json pt(double x, double y) { return Json{{"x", num(x)}, {"y", num(y)}}; }





Json shape_line(const char* layer, double x0, double y0, double x1, double y1, double width) {
  return Json{{"kind", "line"}, {"layer", layer}, {"start", pt(x0, y0)}, {"end", pt(x1, y1)}, {"width", width}};
}

Json shape_rect(const char* layer, const Box2& b, double width, bool fill = false) {
  Json s{{"kind", "rect"}, {"layer", layer}, {"start", pt(b.x0, b.y0)}, {"end", pt(b.x1, b.y1)}, {"width", width}};
  if (fill) s["fill"] = true;
  return s;
}

Json text(const char* role, const std::string& value, double x, double y, const char* layer, double size) {
  return Json{{"role", role},       {"text", value}, {"at", pt(x, y)},
              {"layer", layer},     {"size", size},  {"thickness", r4(size * 0.15)}};
}

}  // namespace

Json footprint_doc(const PartRow& part, const Package& p) {
  const bool tht = through_hole(p);
  const auto spots = pad_spots(p);
  Json pads = Json::array();
  Box2 extent;
  // A finished pad joins the list and widens the pads' extent by its size as
  // rotated on the board.
  auto keep = [&](Json pad, const PadSpot& s) {
    pads.push_back(std::move(pad));
    // A spot's size is given before rotation, so a quarter turn swaps the halves: a 1.5 by 0.3 pad
    // at 90 degrees reaches 0.15 to each side and 0.75 up and down. pad_spots produces no angles
    // other than 0 and 90.
    const double hw = (s.rotation == 90 ? s.h : s.w) / 2, hh = (s.rotation == 90 ? s.w : s.h) / 2;
    extent.add(s.x - hw, s.y - hh);
    extent.add(s.x + hw, s.y + hh);
  };
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const auto& s = spots[i];
    // pad_spots appends the exposed pad last, so position alone identifies it. Changing that order
    // would give a signal pad the thermal pad's shape.
    const bool exposed = p.exposed_pad && i + 1 == spots.size();
    Json pad;
    pad["number"] = s.number;
    // The locating holes are the USB-C spots with an empty number. Their drill is as wide as the
    // pad, 0.65 mm, which leaves no copper ring.
    if (p.family == Family::usb_c && s.number.empty()) {
      pad["type"] = "np_thru_hole";
      pad["shape"] = "circle";
      pad["at"] = pt(s.x, s.y);
      pad["size"] = Json{{"w", s.w}, {"h", s.h}};
      pad["layers"] = Json::array({"copper.all", "mask.front", "mask.back"});
      pad["drill"] = Json{{"shape", "circle"}, {"w", s.w}, {"h", s.w}};
      keep(std::move(pad), s);
      continue;
    }
    if (p.family == Family::usb_c && s.number == "S1") {
      // Shell legs: plated slots.
      pad["type"] = "thru_hole";
      pad["shape"] = "oval";
      pad["at"] = pt(s.x, s.y);
      pad["size"] = Json{{"w", s.w}, {"h", s.h}};
      pad["layers"] = Json::array({"copper.all", "mask.front", "mask.back"});
      // The slot leaves 0.2 mm of copper all round: a 1.0 by 2.1 leg gets a 0.6 by 1.7 slot. r4
      // removes the binary noise of the subtraction.
      pad["drill"] = Json{{"shape", "oblong"}, {"w", 0.6}, {"h", r4(s.h - 0.4)}, {"offset", pt(0, 0)}};
      keep(std::move(pad), s);
      continue;
    }
    if (tht) {
      pad["type"] = "thru_hole";
      // Pin 1 is told apart by its square pad; this relies on pad_spots listing it first.
      pad["shape"] = i == 0 ? "rect" : p.family == Family::axial ? "circle" : "oval";
    } else {
      pad["type"] = "smd";
      pad["shape"] = exposed || p.family == Family::sot_tab ? "rect" : "roundrect";
    }
    pad["at"] = pt(s.x, s.y);
    if (s.rotation != 0) pad["rotation"] = s.rotation;
    pad["size"] = Json{{"w", num(s.w)}, {"h", num(s.h)}};
    if (pad["shape"] == "roundrect") pad["roundrectRatio"] = 0.25;
    if (tht) {
      pad["layers"] = Json::array({"copper.all", "mask.front", "mask.back"});
      // A 2.54 mm header gets 1.0 mm holes and a 2.0 mm one 0.8 mm, the same as DIP and axial
      // parts.
      double hole = p.family == Family::header ? (p.pitch >= 2.5 ? 1.0 : 0.8) : 0.8;
      pad["drill"] = Json{{"shape", "circle"}, {"w", hole}, {"h", hole}};
    } else if (exposed) {
      pad["layers"] = Json::array({"copper.front", "mask.front", "paste.front"});
    } else {
      pad["layers"] = Json::array({"copper.front", "paste.front", "mask.front"});
    }
    keep(std::move(pad), s);
  }

  // The body outline, centred on the pads (headers and axial parts keep pin
  // 1 at the origin).
  Box2 body;
  // The centre comes from the pads and not from the origin, because an axial part has its pads at
  // 0 and at the pitch, which puts the body's middle at half the pitch.
  const double cx = (extent.x0 + extent.x1) / 2, cy = (extent.y0 + extent.y1) / 2;
  if (p.family == Family::header) {
    // Half a pitch is added around the outer pins. With 2 columns, 5 rows and a 2.54 pitch the
    // body runs from -1.27 to 3.81 across and to 11.43 down.
    body.add(-p.pitch / 2, -p.pitch / 2);
    body.add((p.cols - 0.5) * p.pitch, (p.rows - 0.5) * p.pitch);
  } else {
    body.add(cx - p.body_x / 2, cy - p.body_y / 2);
    body.add(cx + p.body_x / 2, cy + p.body_y / 2);
  }
  Box2 all = extent;
  all.add(body.x0, body.y0);
  all.add(body.x1, body.y1);

  Json shapes = Json::array();
  // Fabrication outline, the pin-1 corner chamfered on chips with more than
  // two pins.
  if (p.pins > 2 && p.family != Family::header && p.family != Family::sot_tab) {
    // The chamfer is a quarter of the shorter side, at most 1 mm: a 3 by 3 body gets 0.75, a 10 by
    // 10 body gets 1.0.
    const double c = std::min(0.25 * std::min(p.body_x, p.body_y), 1.0);
    // The points start just right of the cut corner and end just below it, so the closing segment
    // draws the chamfer itself.
    Json points = Json::array({pt(body.x0 + c, body.y0), pt(body.x1, body.y0), pt(body.x1, body.y1),
                               pt(body.x0, body.y1), pt(body.x0, body.y0 + c)});
    shapes.push_back(Json{{"kind", "polyline"}, {"layer", "fab.front"}, {"points", points}, {"width", 0.1},
                          {"closed", true}});
  } else {
    shapes.push_back(shape_rect("fab.front", body, 0.1));
  }
  // Silk screen: kept clear of the pads.
  const double silk = 0.12;
  const double gap = 0.2;
  switch (p.family) {
    case Family::chip:
    case Family::sod: {
      // Lines above and below the body, between the pads; tiny chips get none.
      const double y = std::max(p.body_y, p.pad_h) / 2 + gap;
      const double x = std::max(0.0, p.row_x - p.pad_w / 2 - gap);
      if (x > 0.1) {
        shapes.push_back(shape_line("silk.front", -x, -y, x, -y, silk));
        shapes.push_back(shape_line("silk.front", -x, y, x, y, silk));
      }
      if (p.family == Family::sod) {
        // Cathode bar.
        shapes.push_back(shape_line("silk.front", -p.row_x - p.pad_w / 2 - gap, -y, -p.row_x - p.pad_w / 2 - gap, y,
                                    silk));
      }
      break;
    }
    case Family::header:
    case Family::dip:
    case Family::axial: {
      // The frame starts from pads and body together, so it encloses pads that stick out past the
      // body.
      Box2 outline = all;
      outline.x0 -= 0.11, outline.y0 -= 0.11, outline.x1 += 0.11, outline.y1 += 0.11;
      shapes.push_back(shape_rect("silk.front", outline, silk));
      if (p.family == Family::dip) {
        // The pin-1 notch: a half circle into the body.
        shapes.push_back(Json{{"kind", "arc"}, {"layer", "silk.front"}, {"start", pt(-1, outline.y0)},
                              {"end", pt(1, outline.y0)}, {"angle", -180}, {"width", silk}});
      }
      break;
    }
    default: {
      // Lines along the body (dual rows) or corner marks (quads), clear of
      // the pads, and a pin-1 dot.
      const double x0 = std::min(body.x0, extent.x0) - gap, y0 = std::min(body.y0, extent.y0) - gap;
      const double bx = body.x1 + silk, by = body.y1 + silk;
      if (p.family == Family::dual_row || p.family == Family::dual_no_lead || p.family == Family::sot) {
        shapes.push_back(shape_line("silk.front", body.x0, body.y0 - silk, body.x1, body.y0 - silk, silk));
        shapes.push_back(shape_line("silk.front", body.x0, body.y1 + silk, body.x1, body.y1 + silk, silk));
      } else {
        const double m = 0.4;
        // Each mark is an L whose two 0.4 mm arms run from the corner back towards the middle. The
        // families without a case of their own, sot_tab and usb_c, come here along with the quads.
        for (int sx : {-1, 1})
          for (int sy : {-1, 1}) {
            if (sx < 0 && sy < 0) continue;  // the pin-1 corner carries the dot
            const double ex = sx < 0 ? -bx : bx, ey = sy < 0 ? -by : by;
            shapes.push_back(Json{{"kind", "polyline"},
                                  {"layer", "silk.front"},
                                  {"points", Json::array({pt(ex - sx * m, ey), pt(ex, ey), pt(ex, ey - sy * m)})},
                                  {"width", silk}});
          }
      }
      shapes.push_back(Json{{"kind", "circle"}, {"layer", "silk.front"}, {"center", pt(x0 - 0.2, y0 + 0.2)},
                            {"radius", 0.15}, {"width", 0.1}, {"fill", true}});
      break;
    }
  }
  // Courtyard: everything plus 0.25 mm, on a 0.01 mm grid.
  Box2 court;
  // Rounding goes outwards, so the margin never drops below 0.25: a right edge at 1.225 gives
  // 1.475 and becomes 1.48, and the left edge mirrors it at -1.48.
  court.add(std::floor((all.x0 - 0.25) * 100) / 100, std::floor((all.y0 - 0.25) * 100) / 100);
  court.add(std::ceil((all.x1 + 0.25) * 100) / 100, std::ceil((all.y1 + 0.25) * 100) / 100);
  shapes.push_back(shape_rect("courtyard.front", court, 0.05));
  if (p.exposed_pad && p.family == Family::quad_no_lead) {
    // Thermal pad outline for the assembly drawing only.
    Box2 ep;
    const auto& e = spots.back();
    ep.add(e.x - e.w / 2, e.y - e.h / 2);
    ep.add(e.x + e.w / 2, e.y + e.h / 2);
    shapes.push_back(shape_rect("doc", ep, 0.05));
  }

  // The label scales with the shorter body side within limits: 1.6 by 0.8 gives 0.24 and is raised
  // to 0.25, 3 by 3 gives 0.9, and larger bodies stop at 1.0.
  const double label = std::clamp(std::min(p.body_x, p.body_y) * 0.3, 0.25, 1.0);
  Json texts = Json::array();
  texts.push_back(text("reference", "REF**", cx, court.y0 - 0.8, "silk.front", 1.0));
  texts.push_back(text("value", part.mfr.empty() ? p.name : part.mfr, cx, court.y1 + 0.8, "fab.front", 1.0));
  texts.push_back(text("user", "${REFERENCE}", cx, cy, "fab.front", label));
  if (p.exposed_pad) texts.push_back(text("doc", "Exposed pad: connect to GND", cx, court.y1 + 2.0, "doc", 0.5));

  Json doc;
  doc["name"] = p.name;
  std::string description = part.description.empty() ? p.name : part.description;
  // The package text is added only when the description does not already contain it; a lone "-"
  // counts as no package.
  if (!part.package.empty() && part.package != "-" && description.find(part.package) == std::string::npos)
    description += ", " + part.package;
  doc["description"] = description;
  // The tag is the name up to its first underscore. Without an underscore, find returns npos and
  // substr keeps the whole name.
  doc["tags"] = upper(p.name.substr(0, p.name.find('_'))) + (tht ? " THT" : " SMD");
  doc["pads"] = std::move(pads);
  doc["shapes"] = std::move(shapes);
  doc["texts"] = std::move(texts);
  doc["attributes"] = tht ? Json{{"throughHole", true}} : Json{{"smd", true}};
  return doc;
}

}  // namespace qm::sim::part
