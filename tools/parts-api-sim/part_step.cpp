// The STEP model of a package: AP214 (AUTOMOTIVE_DESIGN) with the body and
// the terminals, leads or pins as boxes, each a coloured MANIFOLD_SOLID_BREP
// of six planar faces. Millimetres, y up, z off the board.
#include "tools/parts-api-sim/part_package.h"

#include <cmath>
#include <map>
#include <tuple>

namespace qm::sim::part {
namespace {

// Turns the dimensions of a package into the text of a STEP file. step_text writes the product and
// unit records, takes a list of coloured boxes from solids_of, and has StepWriter expand each box
// into points, edges and faces. Entities refer to each other by the number that add hands back, so
// an entity is written before the ones that name it. The y axis is mirrored in one place, the loop
// in step_text; solids_of works in the footprint's downward y throughout.
struct Rgb {
  double r, g, b;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

// The first corner holds the smaller value on each axis. StepWriter::box relies on that order for
// its outward normals, so new shapes must keep it.
struct Solid {
  double x0, y0, z0, x1, y1, z1;  // footprint frame (y down); flipped on writing
  Rgb colour;
};

constexpr Rgb kBlack{0.1, 0.1, 0.1};
constexpr Rgb kMetal{0.82, 0.82, 0.82};
constexpr Rgb kGold{0.86, 0.7, 0.27};
constexpr Rgb kCeramic{0.72, 0.58, 0.38};

// Chooses the boxes by family. Chip bodies are centred on the origin, axial and header parts start
// with a pin at the origin, and the remaining families centre the body on their pads. Each branch
// adds the body, so the list is not empty.
std::vector<Solid> solids_of(const PartRow& part, const Package& p) {
  std::vector<Solid> out;
  const auto spots = pad_spots(p);
  // The middle of the box around the pad centres places the body, wherever the footprint has its
  // origin.
  Box2 extent;
  for (const auto& s : spots) extent.add(s.x, s.y);
  const double cx = (extent.x0 + extent.x1) / 2, cy = (extent.y0 + extent.y1) / 2;
  const double bx = p.body_x / 2, by = p.body_y / 2;
  const std::string c = upper(part.category);
  switch (p.family) {
    case Family::chip: {
      // Each end terminal takes a fifth of the body length. For a body 1.6 long, t is 0.32: the
      // terminals span -0.8 to -0.48 and 0.48 to 0.8, and the coloured middle fills the gap
      // without overlap.
      const double t = p.body_x * 0.2;
      Rgb body = has(c, "CAPACITOR") ? kCeramic : has(c, "OPTO") ? Rgb{0.95, 0.95, 0.9} : kBlack;
      out.push_back({-bx + t, -by, 0, bx - t, by, p.body_z, body});
      out.push_back({-bx, -by, 0, -bx + t, by, p.body_z, kMetal});
      out.push_back({bx - t, -by, 0, bx, by, p.body_z, kMetal});
      break;
    }
    case Family::axial: {
      // The leads stand at x = 0 and x = pitch, with the body midway between them. With pitch
      // 10.16 and body_x 6.3, the body runs from 1.93 to 8.23.
      const double mid = p.pitch / 2;
      out.push_back({mid - bx, -by, 0.2, mid + bx, by, 0.2 + p.body_z, Rgb{0.55, 0.7, 0.85}});
      for (double x : {0.0, p.pitch}) out.push_back({x - 0.3, -0.3, -3.0, x + 0.3, 0.3, 1.6, kMetal});
      // The horizontal part of a lead joins the side of the upright at 0.3 to the end of the body.
      // This needs pitch to exceed body_x by more than 0.6; otherwise x0 is no longer below x1.
      out.push_back({0.3, -0.3, 1.0, mid - bx, 0.3, 1.6, kMetal});
      out.push_back({mid + bx, -0.3, 1.0, p.pitch - 0.3, 0.3, 1.6, kMetal});
      break;
    }
    case Family::header: {
      const double h = p.pitch / 2;
      // The housing reaches half a pitch beyond the outer pins. With pitch 2.54 and two columns it
      // spans -1.27 to 3.81 in x.
      out.push_back({-h, -h, 0, (p.cols - 0.5) * p.pitch, (p.rows - 0.5) * p.pitch, p.body_z, kBlack});
      // This is half the pin's width: 0.64 mm square pins from a pitch of 2.5 up, 0.5 mm below
      // that.
      const double w = p.pitch >= 2.5 ? 0.32 : 0.25;
      for (const auto& s : spots) out.push_back({s.x - w, s.y - w, -3.0, s.x + w, s.y + w, 8.5, kGold});
      break;
    }
    case Family::dip: {
      // The body floats 0.5 above the board and body_z is added on top of that, whereas in the
      // default case body_z is the height of the top above the board.
      out.push_back({cx - bx, cy - by, 0.5, cx + bx, cy + by, 0.5 + p.body_z, kBlack});
      for (const auto& s : spots) out.push_back({s.x - 0.25, s.y - 0.25, -3.0, s.x + 0.25, s.y + 0.25, 1.5, kMetal});
      break;
    }
    default: {
      // Leadless bodies sit on the board at z = 0; leaded ones start 0.1 above it.
      const bool leadless = p.family == Family::quad_no_lead || p.family == Family::dual_no_lead;
      out.push_back({cx - bx, cy - by, leadless ? 0.0 : 0.1, cx + bx, cy + by, p.body_z, kBlack});
      for (const auto& s : spots) {
        // A pad turned by 90 has its width along y, so the half sizes are swapped to get its true
        // extent in x and y.
        const double hw = (s.rotation == 90 ? s.h : s.w) / 2, hh = (s.rotation == 90 ? s.w : s.h) / 2;
        if (leadless) {
          // The contact is a plate 0.02 thick under the body, at 80% of the pad's size, so a rim
          // of the pad stays visible around it.
          out.push_back({s.x - hw * 0.8, s.y - hh * 0.8, -0.02, s.x + hw * 0.8, s.y + hh * 0.8, 0.0, kMetal});
          continue;
        }
        // Gull-wing lead: from the body edge to the pad's outer part.
        double x0 = s.x - hw * 0.7, x1 = s.x + hw * 0.7, y0 = s.y - hh * 0.7, y1 = s.y + hh * 0.7;
        // The longer side of the pad gives the direction of the lead. A lead along x is stretched
        // to 0.01 inside the body edge, so that the two solids meet. With cx 0, bx 1.95 and a pad
        // at x = -2.7 with hw 0.75, x0 is -3.225 and x1 grows from -2.175 to -1.94. The max and
        // min only ever lengthen a lead that stops short.
        if (hw > hh) {
          if (s.x < cx) x1 = std::max(x1, cx - bx + 0.01);
          else x0 = std::min(x0, cx + bx - 0.01);
        } else {
          // The same for leads along y; square pads also come this way.
          if (s.y < cy) y1 = std::max(y1, cy - by + 0.01);
          else y0 = std::min(y0, cy + by - 0.01);
        }
        out.push_back({x0, y0, 0.0, x1, y1, 0.2, kMetal});
      }
      break;
    }
  }
  return out;
}

// STEP real: always with a decimal point ("1.", "-0.25", "1.E-07" style not needed).
std::string real(double v) {
  // Anything that rounds to nothing at six decimals gets one spelling. This also catches the
  // negative zero that step_text makes when it negates a y of 0.
  if (std::abs(v) < 5e-7) return "0.";
  std::string s = fmt(v, 6);
  if (s.find('.') == std::string::npos) s += ".";
  return s;
}

// Makes text fit between the single quotes of a STEP string. Quotes and backslashes are special
// there and are doubled, so it's becomes it''s. Each byte outside printable ASCII turns into one
// underscore, so a two-byte UTF-8 character gives two.
std::string step_escape(const std::string& text) {
  std::string out;
  for (char ch : text) {
    auto u = static_cast<unsigned char>(ch);
    if (ch == '\'') out += "''";
    else if (ch == '\\') out += "\\\\";
    else if (u >= 0x20 && u < 0x7F) out += ch;
    else out += '_';
  }
  return out;
}

// Collects the numbered entities of the DATA section in the order they are added. Numbers start at
// 1 and are not reused, so an id stays valid as a reference for the writer's whole life.
class StepWriter {
 public:
  int add(const std::string& entity) {
    lines_.push_back("#" + std::to_string(++next_) + "=" + entity + ";");
    return next_;
  }
  static std::string ref(int id) { return "#" + std::to_string(id); }
  int point(double x, double y, double z) {
    return add("CARTESIAN_POINT('',(" + real(x) + "," + real(y) + "," + real(z) + "))");
  }
  int direction(double x, double y, double z) {
    return add("DIRECTION('',(" + real(x) + "," + real(y) + "," + real(z) + "))");
  }
  // n is the normal of the placement and r its x direction; the two must not be parallel, or they
  // define no frame.
  int axis(double px, double py, double pz, double nx, double ny, double nz, double rx, double ry, double rz) {
    int p = point(px, py, pz), n = direction(nx, ny, nz), r = direction(rx, ry, rz);
    return add("AXIS2_PLACEMENT_3D(''," + ref(p) + "," + ref(n) + "," + ref(r) + ")");
  }
  // One box as a closed shell of six planar faces; returns the
  // MANIFOLD_SOLID_BREP.
  int box(double x0, double y0, double z0, double x1, double y1, double z1) {
    // Each pair must run from the smaller to the larger value. Equal values give an edge of length
    // zero, which the division by len below cannot turn into a direction, and swapped values make
    // the fixed face normals point inwards.
    const double X[2] = {x0, x1}, Y[2] = {y0, y1}, Z[2] = {z0, z1};
    // Corners: 0..3 around the bottom (x0y0, x1y0, x1y1, x0y1), 4..7 above.
    const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    int pts[8], verts[8];
    for (int i = 0; i < 8; ++i) {
      pts[i] = point(X[corner[i][0]], Y[corner[i][1]], Z[corner[i][2]]);
      verts[i] = add("VERTEX_POINT(''," + ref(pts[i]) + ")");
    }
    // Edges 0 to 3 go round the bottom, 4 to 7 round the top, and 8 to 11 rise from corner i to
    // corner i + 4. The order of the two ends is the edge's own direction, which the fwd flags
    // below refer to.
    const int ends[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
                             {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    int edges[12];
    for (int e = 0; e < 12; ++e) {
      const int a = ends[e][0], b = ends[e][1];
      const double dx = X[corner[b][0]] - X[corner[a][0]], dy = Y[corner[b][1]] - Y[corner[a][1]],
                   dz = Z[corner[b][2]] - Z[corner[a][2]];
      const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The direction has unit length and the VECTOR carries the distance, so the line starts at
      // corner a and runs the same way as the edge.
      int dir = direction(dx / len, dy / len, dz / len);
      int vec = add("VECTOR(''," + ref(dir) + "," + real(len) + ")");
      int line = add("LINE(''," + ref(pts[a]) + "," + ref(vec) + ")");
      edges[e] = add("EDGE_CURVE(''," + ref(verts[a]) + "," + ref(verts[b]) + "," + ref(line) + ",.T.)");
    }
    // Faces with outward normals; each loop runs counter-clockwise seen
    // from outside, so every edge is used once each way.
    struct Face {
      // A point on the plane, its outward normal and its x direction, then the four edges in loop
      // order. A false fwd walks the edge from its second corner to its first.
      double px, py, pz, nx, ny, nz, rx, ry, rz;
      int e[4];
      bool fwd[4];
    };
    // The third row, for the side at y0, walks corners 0, 1, 5, 4 and back to 0: edges 0 and 9
    // forwards, 4 and 8 backwards. The bottom row uses edge 0 backwards, which gives that edge its
    // second, opposite use. Changing an edge's ends or a flag means tracing both faces that share
    // it.
    const Face faces[6] = {
        {x0, y0, z0, 0, 0, -1, 1, 0, 0, {3, 2, 1, 0}, {false, false, false, false}},
        {x0, y0, z1, 0, 0, 1, 1, 0, 0, {4, 5, 6, 7}, {true, true, true, true}},
        {x0, y0, z0, 0, -1, 0, 1, 0, 0, {0, 9, 4, 8}, {true, true, false, false}},
        {x1, y0, z0, 1, 0, 0, 0, 1, 0, {1, 10, 5, 9}, {true, true, false, false}},
        {x1, y1, z0, 0, 1, 0, -1, 0, 0, {2, 11, 6, 10}, {true, true, false, false}},
        {x0, y1, z0, -1, 0, 0, 0, -1, 0, {3, 8, 7, 11}, {true, true, false, false}},
    };
    std::string face_refs;
    for (const auto& f : faces) {
      std::string oriented;
      for (int k = 0; k < 4; ++k) {
        int o = add("ORIENTED_EDGE('',*,*," + ref(edges[f.e[k]]) + "," + (f.fwd[k] ? ".T." : ".F.") + ")");
        oriented += (k ? "," : "") + ref(o);
      }
      int loop = add("EDGE_LOOP('',(" + oriented + "))");
      int bound = add("FACE_OUTER_BOUND(''," + ref(loop) + ",.T.)");
      int placement = axis(f.px, f.py, f.pz, f.nx, f.ny, f.nz, f.rx, f.ry, f.rz);
      int plane = add("PLANE(''," + ref(placement) + ")");
      // The plane's normal already points outwards, so the face keeps its sense with .T.
      int face = add("ADVANCED_FACE('',(" + ref(bound) + ")," + ref(plane) + ",.T.)");
      face_refs += (face_refs.empty() ? "" : ",") + ref(face);
    }
    int shell = add("CLOSED_SHELL('',(" + face_refs + "))");
    return add("MANIFOLD_SOLID_BREP(''," + ref(shell) + ")");
  }
  std::string data() const { return joined_lines(lines_); }

 private:
  std::vector<std::string> lines_;
  int next_ = 0;
};

}  // namespace

std::string step_text(const PartRow& part, const Package& p) {
  const std::string product = step_escape(p.name);
  StepWriter w;
  int app = w.add("APPLICATION_CONTEXT('core data for automotive mechanical design processes')");
  w.add("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000," + w.ref(app) + ")");
  int pctx = w.add("PRODUCT_CONTEXT(''," + w.ref(app) + ",'mechanical')");
  int pdctx = w.add("PRODUCT_DEFINITION_CONTEXT('part definition'," + w.ref(app) + ",'design')");
  int prod = w.add("PRODUCT('" + product + "','" + product + "','',(" + w.ref(pctx) + "))");
  w.add("PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,(" + w.ref(prod) + "))");
  int form = w.add("PRODUCT_DEFINITION_FORMATION('',''," + w.ref(prod) + ")");
  int pdef = w.add("PRODUCT_DEFINITION('design',''," + w.ref(form) + "," + w.ref(pdctx) + ")");
  int pds = w.add("PRODUCT_DEFINITION_SHAPE(''," + std::string("''") + "," + w.ref(pdef) + ")");
  int mm = w.add("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )");
  int rad = w.add("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )");
  int sr = w.add("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )");
  // The tolerance is written as a literal because real would turn a value this small into 0.
  int unc = w.add("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07)," + w.ref(mm) +
                  ",'distance_accuracy_value','confusion accuracy')");
  int ctx = w.add("( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((" + w.ref(unc) +
                  ")) GLOBAL_UNIT_ASSIGNED_CONTEXT((" + w.ref(mm) + "," + w.ref(rad) + "," + w.ref(sr) +
                  ")) REPRESENTATION_CONTEXT('Context #1','3D Context with UNIT and UNCERTAINTY') )");
  int origin = w.axis(0, 0, 0, 0, 0, 1, 1, 0, 0);

  std::string items = w.ref(origin);
  // Each colour gets its chain of style entities once. A chip resistor has three boxes in two
  // colours, so it writes two chains and three STYLED_ITEMs.
  std::map<Rgb, int> styles;
  std::string styled;
  for (const auto& s : solids_of(part, p)) {
    // Footprint y points down; the model's y points up.
    int brep = w.box(s.x0, -s.y1, s.z0, s.x1, -s.y0, s.z1);
    items += "," + w.ref(brep);
    auto it = styles.find(s.colour);
    if (it == styles.end()) {
      int colour = w.add("COLOUR_RGB(''," + real(s.colour.r) + "," + real(s.colour.g) + "," + real(s.colour.b) + ")");
      int fasc = w.add("FILL_AREA_STYLE_COLOUR(''," + w.ref(colour) + ")");
      int fas = w.add("FILL_AREA_STYLE('',(" + w.ref(fasc) + "))");
      int ssfa = w.add("SURFACE_STYLE_FILL_AREA(" + w.ref(fas) + ")");
      int sss = w.add("SURFACE_SIDE_STYLE('',(" + w.ref(ssfa) + "))");
      int ssu = w.add("SURFACE_STYLE_USAGE(.BOTH.," + w.ref(sss) + ")");
      int psa = w.add("PRESENTATION_STYLE_ASSIGNMENT((" + w.ref(ssu) + "))");
      it = styles.emplace(s.colour, psa).first;
    }
    int item = w.add("STYLED_ITEM('color',(" + w.ref(it->second) + ")," + w.ref(brep) + ")");
    styled += (styled.empty() ? "" : ",") + w.ref(item);
  }
  int shape = w.add("ADVANCED_BREP_SHAPE_REPRESENTATION('" + product + "',(" + items + ")," + w.ref(ctx) + ")");
  // Ties the geometry to the product; without this link the solids would belong to no part.
  w.add("SHAPE_DEFINITION_REPRESENTATION(" + w.ref(pds) + "," + w.ref(shape) + ")");
  w.add("MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(" + styled + ")," + w.ref(ctx) + ")");

  std::string out;
  out += "ISO-10303-21;\n";
  out += "HEADER;\n";
  out += "FILE_DESCRIPTION(('" + step_escape(part.mfr.empty() ? p.name : part.mfr) + " package model'),'2;1');\n";
  // The fixed time stamp keeps the text identical for the same part on each request.
  out += "FILE_NAME('C" + std::to_string(part.lcsc) + ".step','2026-01-01T00:00:00',('Quillmar'),('Quillmar'),"
         "'parts-api-sim','parts-api-sim','');\n";
  out += "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\n";
  out += "ENDSEC;\n";
  out += "DATA;\n";
  out += w.data();
  out += "ENDSEC;\n";
  out += "END-ISO-10303-21;\n";
  return out;
}

}  // namespace qm::sim::part
