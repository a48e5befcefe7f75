// The records that footprints, symbols, boards and schematics share:
// position with rotation, paper, title block, text effects, stroke, embedded
// file and the dash geometry of styled lines. Millimetres and degrees.
import { Color } from "../base/color.ts";
import { Vec2 } from "../base/math/vec2.ts";
import { P, T, type Parseable, parse_expr, assign_fields } from "./parser.ts";
import type { TextVarResolver } from "./text-vars.ts";

export { expand_text_vars, unescape_string, type TextVarResolver } from "./text-vars.ts";

/** Position and orientation of an item (`at`). */
export class At {
  position = new Vec2(0, 0);
  rotation = 0;
  unlocked = false;

  /** Fails with the vector's error when a coordinate is missing, except (at 0). */
  constructor(expr?: Parseable) {
    if (expr === undefined) return;
    const parsed = parse_expr(
      expr,
      P.start("at"),
      P.positional("x", T.number),
      P.positional("y", T.number),
      P.positional("rotation", T.number),
      P.atom("unlocked"),
    );
    this.position = new Vec2(parsed.x, parsed.y);
    this.rotation = parsed.rotation ?? 0;
    this.unlocked = parsed.unlocked ?? false;
  }

  copy(): At {
    const at = new At();
    at.position = this.position.copy();
    at.rotation = this.rotation;
    at.unlocked = this.unlocked;
    return at;
  }
}

/** Sheet sizes in millimetres, width then height. */
export const PaperSize: Record<string, readonly [number, number]> = {
  User: [431.8, 279.4],
  A0: [1189, 841],
  A1: [841, 594],
  A2: [594, 420],
  A3: [420, 297],
  A4: [297, 210],
  A5: [210, 148],
  A: [279.4, 215.9],
  B: [431.8, 279.4],
  C: [558.8, 431.8],
  D: [863.6, 558.8],
  E: [1117.6, 863.6],
  USLetter: [279.4, 215.9],
  USLegal: [355.6, 215.9],
  USLedger: [431.8, 279.4],
};

/** The sheet size (`paper`). */
export class Paper {
  size?: string;
  width?: number;
  height?: number;
  portrait = false;

  constructor(expr: Parseable) {
    assign_fields(
      this as Paper,
      parse_expr(
        expr,
        P.start("paper"),
        P.atom("size", Object.keys(PaperSize)),
        P.positional("width", T.number),
        P.positional("height", T.number),
        P.atom("portrait"),
      ),
    );
    const known = this.size === undefined ? undefined : PaperSize[this.size];
    if (known) {
      if (!this.width) this.width = known[0];
      if (!this.height) this.height = known[1];
    }
    if (this.size !== "User" && this.portrait) [this.width, this.height] = [this.height, this.width];
  }
}

/** The title block (`title_block`); answers ISSUE_DATE, REVISION, TITLE, COMPANY and COMMENT1 to 9. */
export class TitleBlock implements TextVarResolver {
  title = "";
  date = "";
  rev = "";
  company = "";
  comment: Record<string, string> = {};

  constructor(expr?: Parseable) {
    if (expr === undefined) return;
    assign_fields(
      this as TitleBlock,
      parse_expr(
        expr,
        P.start("title_block"),
        P.pair("title", T.string),
        P.pair("date", T.string),
        P.pair("rev", T.string),
        P.pair("company", T.string),
        P.dict("comment", "comment", (_obj, _name, e) => e[0]),
      ),
    );
  }

  resolve_text_var(name: string): string | undefined {
    switch (name) {
      case "ISSUE_DATE":
        return this.date;
      case "REVISION":
        return this.rev;
      case "TITLE":
        return this.title;
      case "COMPANY":
        return this.company;
    }
    const m = /^COMMENT([1-9])$/.exec(name);
    if (m) return this.comment[m[1]] ?? "";
    return undefined;
  }
}

/** A text's font (`font`). `size.x` is the width, `size.y` the height. */
export class Font {
  face?: string;
  size = new Vec2(1.27, 1.27);
  thickness = 0;
  bold = false;
  italic = false;
  line_spacing?: number;
  color = Color.transparent_black;

  constructor(expr?: Parseable) {
    if (expr === undefined) return;
    assign_fields(
      this as Font,
      parse_expr(
        expr,
        P.start("font"),
        P.pair("face", T.string),
        P.vec2("size"),
        P.pair("thickness", T.number),
        P.atom("bold"),
        P.atom("italic"),
        P.pair("line_spacing", T.number),
        P.color(),
      ),
    );
    // Written height then width.
    this.size = new Vec2(this.size.y, this.size.x);
    if (this.thickness === undefined) this.thickness = 0;
  }
}

/** Text justification (`justify`); centred both ways by default. */
export class Justify {
  horizontal: "left" | "center" | "right" = "center";
  vertical: "top" | "center" | "bottom" = "center";
  mirror = false;

  constructor(expr?: Parseable) {
    if (expr === undefined) return;
    const parsed = parse_expr(
      expr,
      P.start("justify"),
      P.atom("horizontal", ["left", "right"]),
      P.atom("vertical", ["top", "bottom"]),
      P.atom("mirror"),
    );
    this.horizontal = parsed.horizontal ?? "center";
    this.vertical = parsed.vertical ?? "center";
    this.mirror = parsed.mirror ?? false;
  }
}

/** Text formatting (`effects`). */
export class Effects {
  font = new Font();
  justify = new Justify();
  hide = false;
  href?: string;
  color?: Color;

  constructor(expr?: Parseable) {
    if (expr === undefined) return;
    assign_fields(
      this as Effects,
      parse_expr(
        expr,
        P.start("effects"),
        P.item("font", Font),
        P.item("justify", Justify),
        P.atom("hide"),
        P.pair("href", T.string),
        P.color(),
      ),
    );
  }
}

/** A line's stroke (`stroke`). */
export class Stroke {
  width?: number;
  type = "default";
  color?: Color;

  constructor(expr?: Parseable) {
    if (expr === undefined) return;
    assign_fields(
      this as Stroke,
      parse_expr(expr, P.start("stroke"), P.pair("width", T.number), P.pair("type", T.string), P.color()),
    );
    if (this.type === undefined) this.type = "default";
  }

  /** Width 0, type "default", transparent black: for items without a stroke list. */
  static default_value(): Stroke {
    const s = new Stroke();
    s.width = 0;
    s.color = Color.transparent_black;
    return s;
  }
}

/** A file embedded in a document (`file`); its data is never decoded. */
export class EmbeddedFile {
  name?: string;
  type?: string;
  data?: string;
  checksum?: string;

  constructor(expr: Parseable) {
    assign_fields(
      this as EmbeddedFile,
      parse_expr(
        expr,
        P.start("file"),
        P.pair("name", T.string),
        P.pair("type", T.string),
        P.pair("data", T.string),
        P.pair("checksum", T.string),
      ),
    );
  }
}

/** ISO 128-2 line correction factor. */
const LINE_CORRECTION = 1.0;

/** A stroke with the dash ratios that size its dots, dashes and gaps. */
export class StrokeParams {
  constructor(
    public stroke: Stroke = Stroke.default_value(),
    public dashed_line_gap_ratio = 3,
    public dashed_line_dash_ratio = 12,
  ) {}

  dot_length(width: number): number {
    return Math.max(1 - LINE_CORRECTION, 0.2) * width;
  }

  gap_length(width: number): number {
    return Math.max(this.dashed_line_gap_ratio + LINE_CORRECTION, 1) * width;
  }

  dash_length(width: number): number {
    return Math.max(this.dashed_line_dash_ratio - LINE_CORRECTION, 1) * width;
  }
}
