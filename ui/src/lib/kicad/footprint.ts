// qmfp to KiCad footprint: maps a validated qmfp document onto a
// `LandPattern` (KiCad layer names, pad and graphic kinds, arcs as three
// points) and writes it as a .kicad_mod text laid out exactly as KiCad lays
// out its own footprint files. The preview and the import both call
// `qmfpToKicadMod`, so the imported file is the very text the preview shows.
//
// The file is written as version 20241229 (KiCad 9): KiCad 9 refuses any
// newer footprint version, KiCad 10 reads this one, and every token written
// here exists in it. The text carries no 3D model reference.

import { SexprWriter, normalize } from "@quillmar/canvas";
import { MAX_LENGTH_MM, QmfpInputError, validateQmfp } from "./qmfp.ts";
import type { DrillShape, PadBase, QmfpDocument, QmfpLayer, QmfpPoint, QmfpShape } from "./qmfp.ts";
import { messageOf } from "../messageOf.ts";

export const FOOTPRINT_VERSION = 20241229;
export const FOOTPRINT_GENERATOR = "quillmar-ipc-wizard";
export const FOOTPRINT_GENERATOR_VERSION = "9.0";
const FOOTPRINT_LAYER = "F.Cu";

/** Sweeps below this many degrees are straight lines. */
const MIN_SWEEP_DEG = 1e-6;
/** Sweeps within this many degrees of a full turn are refused. */
const FULL_TURN_TOLERANCE_DEG = 1e-6;

export interface Point {
  x: number;
  y: number;
}

/** A pad in KiCad's terms: layer names, and the drill's offset as two numbers. */
export interface LandPatternPad extends PadBase {
  center: Point;
  layers: string[];
  drill?: { shape: DrillShape; w: number; h: number; offsetX?: number; offsetY?: number };
  /** Custom pads only: one polygon, relative to the pad centre. */
  primitives?: Point[][];
}

export type LandPatternGraphic = { layer: string } & (
  | { kind: "line"; start: Point; end: Point; width: number }
  | { kind: "rect"; start: Point; end: Point; width: number; fill: boolean }
  | { kind: "circle"; center: Point; end: Point; width: number; fill: boolean }
  | { kind: "arc"; start: Point; mid: Point; end: Point; width: number }
  | { kind: "poly"; pts: Point[]; width: number; fill: boolean }
);

export interface LandPatternText {
  role: "reference" | "value" | "user";
  text: string;
  at: Point;
  /** Degrees, present only when non-zero. */
  rotation?: number;
  layer: string;
  size: number;
  thickness: number;
}

/** A footprint in KiCad's terms, millimetres, y down. */
export interface LandPattern {
  name: string;
  descr: string;
  tags: string;
  pads: LandPatternPad[];
  graphics: LandPatternGraphic[];
  texts: LandPatternText[];
  attr: "smd" | "through_hole";
}

const KICAD_LAYER: Record<Exclude<QmfpLayer, "doc">, string> = {
  "copper.front": "F.Cu",
  "copper.back": "B.Cu",
  "copper.all": "*.Cu",
  "silk.front": "F.SilkS",
  "silk.back": "B.SilkS",
  "mask.front": "F.Mask",
  "mask.back": "B.Mask",
  "paste.front": "F.Paste",
  "paste.back": "B.Paste",
  "fab.front": "F.Fab",
  "fab.back": "B.Fab",
  "courtyard.front": "F.CrtYd",
  "courtyard.back": "B.CrtYd",
  edge: "Edge.Cuts",
};

/** Front and back mask or paste of one pad merge into the wildcard layer. */
const MERGED: Record<string, { opposite: string; both: string }> = {
  "F.Mask": { opposite: "B.Mask", both: "*.Mask" },
  "B.Mask": { opposite: "F.Mask", both: "*.Mask" },
  "F.Paste": { opposite: "B.Paste", both: "*.Paste" },
  "B.Paste": { opposite: "F.Paste", both: "*.Paste" },
};

/** JavaScript truthiness, as the qmfp flags are read. */
function truthy(v: unknown): boolean {
  return Boolean(v);
}

/** An angle brought within (−360, 360): its sense and ordinary values stay. */
function reduceAngle(deg: number): number {
  const r = deg % 360;
  return r === 0 ? 0 : r;
}

function padLayers(layers: readonly QmfpLayer[]): string[] {
  const names = layers.map((l) => KICAD_LAYER[l as Exclude<QmfpLayer, "doc">]);
  const out: string[] = [];
  for (const name of names) {
    const merge = MERGED[name];
    const written = merge && names.includes(merge.opposite) ? merge.both : name;
    if (!out.includes(written)) out.push(written);
  }
  return out;
}

function point(p: QmfpPoint): Point {
  return { x: p.x, y: p.y };
}

function roundMicro(v: number): number {
  const r = Math.round(v * 1_000_000) / 1_000_000;
  return r === 0 ? 0 : r;
}

function outOfRange(p: Point): boolean {
  return Math.abs(p.x) > MAX_LENGTH_MM || Math.abs(p.y) > MAX_LENGTH_MM;
}

/** An arc from start through the sweep to end, as KiCad's three points. */
function arcGraphic(
  shape: Extract<QmfpShape, { kind: "arc" }>,
  layer: string,
  path: string,
): LandPatternGraphic {
  const s = point(shape.start);
  const e = point(shape.end);
  const a = shape.angle;
  const line: LandPatternGraphic = { kind: "line", start: s, end: e, width: shape.width, layer };
  if (Math.abs(a) < MIN_SWEEP_DEG) return line;
  if (Math.abs(a) >= 360 - FULL_TURN_TOLERANCE_DEG) {
    throw new QmfpInputError(
      `qmfp: arc sweep angle ${String(a)} spans a full turn or more — full circles must be circle shapes, not arcs`,
    );
  }
  const dx = e.x - s.x;
  const dy = e.y - s.y;
  const chord = Math.hypot(dx, dy);
  const half = chord / 2;
  if (half === 0) return line;
  const phi = (a * Math.PI) / 360;
  const mx = s.x + dx / 2;
  const my = s.y + dy / 2;
  const k = half / Math.tan(phi);
  const cx = mx + k * (-dy / chord);
  const cy = my + k * (dx / chord);
  const r = Math.hypot(s.x - cx, s.y - cy);
  if (r === 0) return line;
  const theta = Math.atan2(s.y - cy, s.x - cx) + phi;
  const mid = { x: roundMicro(cx + r * Math.cos(theta)), y: roundMicro(cy + r * Math.sin(theta)) };
  if (!Number.isFinite(mid.x) || !Number.isFinite(mid.y) || outOfRange(mid)) {
    // A sweep just short of a full turn over a short chord has a huge radius.
    throw new QmfpInputError(
      `qmfp: ${path} arc passes beyond ±${MAX_LENGTH_MM} mm — the arc is too large for a KiCad footprint`,
    );
  }
  return { kind: "arc", start: s, mid, end: e, width: shape.width, layer };
}

function shapeGraphics(shape: QmfpShape, path: string): LandPatternGraphic[] {
  if (shape.layer === "doc") return [];
  const layer = KICAD_LAYER[shape.layer];
  switch (shape.kind) {
    case "line":
      return [{ kind: "line", start: point(shape.start), end: point(shape.end), width: shape.width, layer }];
    case "polyline": {
      const pts = shape.points.map(point);
      const out: LandPatternGraphic[] = [];
      for (let i = 1; i < pts.length; i++) {
        out.push({ kind: "line", start: pts[i - 1], end: pts[i], width: shape.width, layer });
      }
      const first = pts[0];
      const last = pts[pts.length - 1];
      if (truthy(shape.closed) && pts.length > 2 && (first.x !== last.x || first.y !== last.y)) {
        out.push({ kind: "line", start: last, end: first, width: shape.width, layer });
      }
      return out;
    }
    case "rect":
      return [
        { kind: "rect", start: point(shape.start), end: point(shape.end), width: shape.width, fill: truthy(shape.fill), layer },
      ];
    case "circle": {
      const end = { x: shape.center.x + shape.radius, y: shape.center.y };
      if (outOfRange(end)) {
        throw new QmfpInputError(
          `qmfp: ${path} circle reaches beyond ±${MAX_LENGTH_MM} mm — too large for a KiCad footprint`,
        );
      }
      return [{ kind: "circle", center: point(shape.center), end, width: shape.width, fill: truthy(shape.fill), layer }];
    }
    case "arc":
      return [arcGraphic(shape, layer, path)];
    case "polygon":
      if (shape.holes !== undefined && shape.holes.length > 0) {
        throw new QmfpInputError("qmfpToLandPattern: polygon holes are not representable as fp_poly");
      }
      return [{ kind: "poly", pts: shape.outline.map(point), width: 0, fill: true, layer }];
  }
}

/** Validates a parsed qmfp document and maps it onto a `LandPattern`. */
export function qmfpToLandPattern(input: unknown): LandPattern {
  validateQmfp(input);
  const doc: QmfpDocument = input;

  const texts: LandPatternText[] = [];
  for (const t of doc.texts) {
    if (t.role === "doc" || t.layer === "doc") continue;
    const rotation = t.rotation === undefined ? 0 : reduceAngle(t.rotation);
    texts.push({
      role: t.role,
      text: t.text,
      at: point(t.at),
      ...(rotation !== 0 ? { rotation } : {}),
      layer: KICAD_LAYER[t.layer],
      size: t.size,
      thickness: t.thickness,
    });
  }

  const pads: LandPatternPad[] = doc.pads.map((p) => {
    const rotation = p.rotation === undefined ? 0 : reduceAngle(p.rotation);
    const pad: LandPatternPad = {
      number: p.number,
      type: p.type,
      shape: p.shape,
      center: point(p.at),
      size: { w: p.size.w, h: p.size.h },
      layers: padLayers(p.layers),
    };
    if (rotation !== 0) pad.rotation = rotation;
    if (p.roundrectRatio !== undefined) pad.roundrectRatio = p.roundrectRatio;
    if (p.drill !== undefined) {
      const d = p.drill;
      pad.drill = { shape: d.shape, w: d.w, h: d.h };
      if (d.offset !== undefined && (d.offset.x !== 0 || d.offset.y !== 0)) {
        pad.drill.offsetX = d.offset.x;
        pad.drill.offsetY = d.offset.y;
      }
    }
    if (p.shape === "custom") pad.primitives = [(p.polygon ?? []).map(point)];
    return pad;
  });

  const graphics = doc.shapes.flatMap((s, i) => shapeGraphics(s, `shapes[${i}]`));

  const attrs = doc.attributes;
  const throughHole = typeof attrs === "object" && attrs !== null && truthy(attrs.throughHole);
  const smd = typeof attrs === "object" && attrs !== null && truthy(attrs.smd);

  return {
    name: doc.name,
    descr: doc.description ?? "",
    tags: doc.tags ?? "",
    pads,
    graphics,
    texts,
    attr: throughHole && !smd ? "through_hole" : "smd",
  };
}

function xy(w: SexprWriter, head: string, p: Point): SexprWriter {
  return w.open(head).number(p.x).number(p.y).close();
}

function stroke(w: SexprWriter, width: number): SexprWriter {
  return w.open("stroke").numberPair("width", width).open("type").atom("solid").close().close();
}

function fill(w: SexprWriter, filled: boolean): SexprWriter {
  return w.boolPair("fill", filled);
}

function effects(w: SexprWriter, t: LandPatternText): SexprWriter {
  return w
    .open("effects")
    .open("font")
    .open("size").number(t.size).number(t.size).close()
    .numberPair("thickness", t.thickness)
    .close()
    .close();
}

/** Ends an open property or fp_text with its position, layer and effects. */
function closeText(w: SexprWriter, t: LandPatternText): SexprWriter {
  w.open("at").number(t.at.x).number(t.at.y).number(t.rotation ?? 0).close();
  w.stringPair("layer", t.layer);
  return effects(w, t).close();
}

function pts(w: SexprWriter, points: readonly Point[]): SexprWriter {
  w.open("pts");
  for (const p of points) xy(w, "xy", p);
  return w.close();
}

function writeGraphic(w: SexprWriter, g: LandPatternGraphic): void {
  switch (g.kind) {
    case "line":
      w.open("fp_line");
      xy(w, "start", g.start);
      xy(w, "end", g.end);
      break;
    case "rect":
      w.open("fp_rect");
      xy(w, "start", g.start);
      xy(w, "end", g.end);
      break;
    case "arc":
      w.open("fp_arc");
      xy(w, "start", g.start);
      xy(w, "mid", g.mid);
      xy(w, "end", g.end);
      break;
    case "poly":
      w.open("fp_poly");
      pts(w, g.pts);
      break;
    case "circle":
      w.open("fp_circle");
      xy(w, "center", g.center);
      xy(w, "end", g.end);
      break;
  }
  // Every graphic has a stroke; only the closed ones say whether they are filled.
  stroke(w, g.width);
  if ("fill" in g) fill(w, g.fill);
  w.stringPair("layer", g.layer).close();
}

function writePad(w: SexprWriter, p: LandPatternPad): void {
  w.open("pad").string(p.number).atom(p.type).atom(p.shape);
  w.open("at").number(p.center.x).number(p.center.y);
  if (p.rotation !== undefined && p.rotation !== 0) w.number(p.rotation);
  w.close();
  w.open("size").number(p.size.w).number(p.size.h).close();
  if (p.drill) {
    const d = p.drill;
    w.open("drill");
    if (d.shape === "oblong") w.atom("oval");
    w.number(d.w);
    if (d.shape === "oblong" && d.h !== d.w) w.number(d.h);
    if (d.offsetX !== undefined && d.offsetY !== undefined) {
      xy(w, "offset", { x: d.offsetX, y: d.offsetY });
    }
    w.close();
  }
  w.open("layers");
  for (const l of p.layers) w.string(l);
  w.close();
  if (p.shape === "roundrect" && p.roundrectRatio !== undefined) w.numberPair("roundrect_rratio", p.roundrectRatio);
  if (p.shape === "custom") {
    w.open("options").open("clearance").atom("outline").close().open("anchor").atom("rect").close().close();
    w.open("primitives");
    for (const poly of p.primitives ?? []) {
      w.open("gr_poly");
      pts(w, poly);
      w.numberPair("width", 0);
      fill(w, true);
      w.close();
    }
    w.close();
  }
  w.close();
}

/** The footprint file text of a `LandPattern`, ending with one line feed. */
export function writeLandPatternFootprint(lp: LandPattern): string {
  const w = new SexprWriter();
  w.open("footprint").string(lp.name);
  w.integerPair("version", FOOTPRINT_VERSION);
  w.stringPair("generator", FOOTPRINT_GENERATOR);
  w.stringPair("generator_version", FOOTPRINT_GENERATOR_VERSION);
  w.stringPair("layer", FOOTPRINT_LAYER);
  if (lp.descr !== "") w.stringPair("descr", lp.descr);
  if (lp.tags !== "") w.stringPair("tags", lp.tags);

  for (const t of lp.texts) {
    if (t.role === "user") continue;
    closeText(w.open("property").string(t.role === "reference" ? "Reference" : "Value").string(t.text), t);
  }

  w.open("attr").atom(lp.attr).close();

  for (const g of lp.graphics) writeGraphic(w, g);

  for (const t of lp.texts) {
    if (t.role !== "user") continue;
    closeText(w.open("fp_text").atom("user").string(t.text), t);
  }

  for (const p of lp.pads) writePad(w, p);

  w.boolPair("embedded_fonts", false);
  w.close();
  return normalize(w.text());
}

/** The footprint file text of a parsed qmfp document; throws `QmfpInputError`. */
export function qmfpToKicadMod(doc: unknown): string {
  return writeLandPatternFootprint(qmfpToLandPattern(doc));
}

export interface PreviewText {
  text: string | null;
  error: string | null;
}

export const FOOTPRINT_PREVIEW_ERROR = "Could not render footprint: ";

/** The footprint preview's text of a `footprint_qmfp` text; never throws. */
export function footprintPreviewText(qmfpText: string): PreviewText {
  try {
    return { text: qmfpToKicadMod(JSON.parse(qmfpText)), error: null };
  } catch (e) {
    return { text: null, error: FOOTPRINT_PREVIEW_ERROR + messageOf(e) };
  }
}
