// The qmfp footprint document the parts API delivers, and its validation.
// `validateQmfp` checks a parsed document member by member in a fixed order
// and stops at the first fault with a `QmfpInputError` naming the member by
// its path. It also refuses numbers that a KiCad footprint cannot hold:
// KiCad stores lengths as 32-bit nanometres, so coordinates and sizes beyond
// ±2000 mm are refused rather than clamped or made to hang KiCad, and a
// negative pad size, hole size or circle radius, which KiCad would draw
// inside out or refuse to load. The
// conversion into KiCad text is footprint.ts.

/** Lengths and coordinates are millimetres, x right, y down; angles degrees. */
export interface QmfpPoint {
  x: number;
  y: number;
}

export type QmfpLayer =
  | "copper.front" | "copper.back" | "copper.all"
  | "silk.front" | "silk.back"
  | "mask.front" | "mask.back"
  | "paste.front" | "paste.back"
  | "fab.front" | "fab.back"
  | "courtyard.front" | "courtyard.back"
  | "doc" | "edge";

/**
 * A pad as both this document and the KiCad footprint written from it know
 * it: number, kind, outline, size and rotation. Where it sits, its layers, its
 * drill and a custom outline are said in each one's own terms.
 */
export interface PadBase {
  number: string;
  type: "smd" | "thru_hole" | "np_thru_hole";
  shape: "rect" | "roundrect" | "circle" | "oval" | "custom";
  /** Degrees; the KiCad pad carries it only when it is not zero. */
  rotation?: number;
  size: { w: number; h: number };
  roundrectRatio?: number;
}

export type DrillShape = "circle" | "oblong";

export interface QmfpPad extends PadBase {
  at: QmfpPoint;
  layers: QmfpLayer[];
  drill?: { shape: DrillShape; w: number; h: number; offset?: QmfpPoint };
  polygon?: QmfpPoint[];
}

export type QmfpShape = { layer: QmfpLayer } & (
  | { kind: "line"; start: QmfpPoint; end: QmfpPoint; width: number }
  | { kind: "rect"; start: QmfpPoint; end: QmfpPoint; width: number; fill?: unknown }
  | { kind: "polyline"; points: QmfpPoint[]; width: number; closed?: unknown }
  | { kind: "circle"; center: QmfpPoint; radius: number; width: number; fill?: unknown }
  | { kind: "arc"; start: QmfpPoint; end: QmfpPoint; angle: number; width: number }
  | { kind: "polygon"; outline: QmfpPoint[]; holes?: QmfpPoint[][] }
);

export interface QmfpText {
  role: "reference" | "value" | "user" | "doc";
  text: string;
  at: QmfpPoint;
  rotation?: number;
  layer: QmfpLayer;
  size: number;
  thickness: number;
}

export interface QmfpDocument {
  name: string;
  description?: string;
  tags?: string;
  pads: QmfpPad[];
  shapes: QmfpShape[];
  texts: QmfpText[];
  attributes?: { throughHole?: unknown; smd?: unknown };
}

/** Every fault of footprint data, in the validation and in the conversion. */
export class QmfpInputError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "QmfpInputError";
  }
}

export const QMFP_LAYERS: readonly QmfpLayer[] = [
  "copper.front", "copper.back", "copper.all",
  "silk.front", "silk.back",
  "mask.front", "mask.back",
  "paste.front", "paste.back",
  "fab.front", "fab.back",
  "courtyard.front", "courtyard.back",
  "doc", "edge",
];
const PAD_TYPES = ["smd", "thru_hole", "np_thru_hole"];
const PAD_SHAPES = ["rect", "roundrect", "circle", "oval", "custom"];
const DRILL_SHAPES = ["circle", "oblong"];
const SHAPE_KINDS = ["line", "polyline", "rect", "circle", "arc", "polygon"];
const TEXT_ROLES = ["reference", "value", "user", "doc"];

/** Largest coordinate or length magnitude accepted, in millimetres. */
export const MAX_LENGTH_MM = 2000;
/** KiCad's corner-radius ratio runs from square corners to fully round ends. */
const MAX_ROUNDRECT_RATIO = 0.5;

/** A value as compact JSON, infinities as null, a missing member as undefined. */
export function jsonOf(value: unknown): string {
  if (value === undefined) return "undefined";
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function fail(message: string): never {
  throw new QmfpInputError("qmfp: " + message);
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function checkString(v: unknown, path: string): void {
  if (typeof v !== "string") fail(`${path} must be a string, got ${jsonOf(v)}`);
}

function checkFinite(v: unknown, path: string): void {
  if (typeof v !== "number" || !Number.isFinite(v)) fail(`${path} must be a finite number, got ${jsonOf(v)}`);
}

/** A finite number that KiCad can hold as a length or coordinate. */
function checkLength(v: unknown, path: string): void {
  checkFinite(v, path);
  if (Math.abs(v as number) > MAX_LENGTH_MM) {
    fail(`${path} must be within ±${MAX_LENGTH_MM} mm, got ${jsonOf(v)}`);
  }
}

/** A length that is a size (a pad's, its hole's, a circle's radius): never below zero. */
function checkSize(v: unknown, path: string): void {
  checkLength(v, path);
  if ((v as number) < 0) fail(`${path} must not be negative, got ${jsonOf(v)}`);
}

function checkEnum(v: unknown, allowed: readonly string[], kind: string, path: string): void {
  if (typeof v !== "string" || !allowed.includes(v)) {
    fail(`${path} has unknown ${kind} ${jsonOf(v)} — expected one of: ${allowed.join(", ")}`);
  }
}

function checkObject(v: unknown, path: string): asserts v is Record<string, unknown> {
  if (!isObject(v)) fail(`${path} must be an object, got ${jsonOf(v)}`);
}

function checkArray(v: unknown, path: string): asserts v is unknown[] {
  if (!Array.isArray(v)) fail(`${path} must be an array (required by the qmfp schema), got ${jsonOf(v)}`);
}

function checkPoint(v: unknown, path: string): void {
  checkObject(v, path);
  checkLength(v.x, `${path}.x`);
  checkLength(v.y, `${path}.y`);
}

function checkPointList(v: unknown, path: string): void {
  checkArray(v, path);
  v.forEach((p, i) => checkPoint(p, `${path}[${i}]`));
}

function checkLayer(v: unknown, path: string): void {
  checkEnum(v, QMFP_LAYERS, "layer", path);
}

function checkPad(pad: unknown, p: string): void {
  checkObject(pad, p);
  checkString(pad.number, `${p}.number`);
  checkEnum(pad.type, PAD_TYPES, "pad type", `${p}.type`);
  checkEnum(pad.shape, PAD_SHAPES, "pad shape", `${p}.shape`);
  checkPoint(pad.at, `${p}.at`);
  if ("rotation" in pad) checkFinite(pad.rotation, `${p}.rotation`);
  checkObject(pad.size, `${p}.size`);
  checkSize(pad.size.w, `${p}.size.w`);
  checkSize(pad.size.h, `${p}.size.h`);
  if ("roundrectRatio" in pad) {
    checkFinite(pad.roundrectRatio, `${p}.roundrectRatio`);
    const r = pad.roundrectRatio as number;
    if (r < 0 || r > MAX_ROUNDRECT_RATIO) {
      fail(`${p}.roundrectRatio must be between 0 and ${MAX_ROUNDRECT_RATIO}, got ${jsonOf(r)}`);
    }
  }
  checkArray(pad.layers, `${p}.layers`);
  pad.layers.forEach((layer, j) => {
    const lp = `${p}.layers[${j}]`;
    checkLayer(layer, lp);
    if (layer === "doc") fail(`${lp} is "doc" — a pad cannot sit on the doc layer`);
  });
  if ("drill" in pad) {
    const d = pad.drill;
    checkObject(d, `${p}.drill`);
    checkEnum(d.shape, DRILL_SHAPES, "drill shape", `${p}.drill.shape`);
    checkSize(d.w, `${p}.drill.w`);
    checkSize(d.h, `${p}.drill.h`);
    if ("offset" in d) checkPoint(d.offset, `${p}.drill.offset`);
  }
  if ("polygon" in pad) checkPointList(pad.polygon, `${p}.polygon`);
  if (pad.shape === "custom" && !("polygon" in pad && (pad.polygon as unknown[]).length >= 3)) {
    fail(`${p} custom pad ${jsonOf(pad.number)} has no polygon outline`);
  }
}

function checkShape(shape: unknown, s: string): void {
  checkObject(shape, s);
  checkEnum(shape.kind, SHAPE_KINDS, "shape kind", `${s}.kind`);
  checkLayer(shape.layer, `${s}.layer`);
  switch (shape.kind) {
    case "line":
    case "rect":
      checkPoint(shape.start, `${s}.start`);
      checkPoint(shape.end, `${s}.end`);
      checkLength(shape.width, `${s}.width`);
      break;
    case "polyline":
      checkPointList(shape.points, `${s}.points`);
      checkLength(shape.width, `${s}.width`);
      break;
    case "circle":
      checkPoint(shape.center, `${s}.center`);
      checkSize(shape.radius, `${s}.radius`);
      checkLength(shape.width, `${s}.width`);
      break;
    case "arc":
      checkPoint(shape.start, `${s}.start`);
      checkPoint(shape.end, `${s}.end`);
      checkFinite(shape.angle, `${s}.angle`);
      checkLength(shape.width, `${s}.width`);
      break;
    case "polygon":
      checkPointList(shape.outline, `${s}.outline`);
      if ("holes" in shape) {
        checkArray(shape.holes, `${s}.holes`);
        shape.holes.forEach((h, i) => checkPointList(h, `${s}.holes[${i}]`));
      }
      break;
  }
}

function checkText(text: unknown, t: string): void {
  checkObject(text, t);
  checkEnum(text.role, TEXT_ROLES, "text role", `${t}.role`);
  checkString(text.text, `${t}.text`);
  checkPoint(text.at, `${t}.at`);
  if ("rotation" in text) checkFinite(text.rotation, `${t}.rotation`);
  checkLayer(text.layer, `${t}.layer`);
  checkLength(text.size, `${t}.size`);
  checkLength(text.thickness, `${t}.thickness`);
}

/**
 * Checks a parsed qmfp document; returns normally when it is valid, throws
 * `QmfpInputError` with the first fault otherwise. Changes nothing.
 */
export function validateQmfp(doc: unknown): asserts doc is QmfpDocument {
  checkObject(doc, "document");
  checkString(doc.name, 'doc "name"');
  if ("description" in doc) checkString(doc.description, 'doc "description"');
  if ("tags" in doc) checkString(doc.tags, 'doc "tags"');
  checkArray(doc.pads, 'doc "pads"');
  doc.pads.forEach((pad, i) => checkPad(pad, `pads[${i}]`));
  checkArray(doc.shapes, 'doc "shapes"');
  doc.shapes.forEach((shape, i) => checkShape(shape, `shapes[${i}]`));
  checkArray(doc.texts, 'doc "texts"');
  doc.texts.forEach((text, i) => checkText(text, `texts[${i}]`));
}
