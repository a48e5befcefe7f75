// The texts text-placement.ts measures against KiCad 9: footprint texts
// over every combination of the things that could move a line (text, size,
// thickness, bold/italic, vertical justification, angle), horizontal
// justification on a few, and symbol body texts, fields and pins.

export interface TextLook {
  size: number;
  thickness?: number;
  bold?: boolean;
  italic?: boolean;
  /** KiCad's justify words, e.g. "left top"; none is centred. */
  justify?: string;
}

export interface FpCase extends TextLook {
  label: string;
  text: string;
  angle?: number;
  item?: "fp_text" | "property";
}

export interface SymCase {
  name: string;
  label: string;
  body?: TextLook & { text: string; angle?: number };
  field?: TextLook;
  field_at?: string;
  reference?: string;
  pin?: string;
  pin_names?: string;
}

const STYLES: [string, Partial<TextLook>][] = [
  ["plain", {}],
  ["bold", { bold: true }],
  ["italic", { italic: true }],
];
const V_JUSTIFY = ["", "top", "bottom"];
const label = (parts: (string | number | undefined)[]) => parts.filter((p) => p !== undefined && p !== "").join(" ");

export const FP_CASES: FpCase[] = [];
for (const text of ["H", "~{H}", "H_{2}", "H^{2}", "A\nB\nC"])
  for (const size of [1, 2.54])
    for (const thickness of [0.1, 0.3])
      for (const [style, look] of STYLES)
        for (const v of V_JUSTIFY)
          for (const angle of [0, 90]) {
            const justify = `left ${v}`.trim();
            FP_CASES.push({ label: label([size, thickness, style, justify, angle]), text, size, thickness, ...look, justify, angle });
          }
for (const text of ["H", "~{H}", "A\nB\nC"])
  for (const h of ["", "right"])
    for (const v of V_JUSTIFY)
      for (const angle of [0, 90]) {
        const justify = `${h} ${v}`.trim() || undefined;
        FP_CASES.push({ label: label([2.54, 0.1, justify ?? "center", angle]), text, size: 2.54, thickness: 0.1, justify, angle });
      }
// Large sizes and a range of thicknesses, to tell the size terms from the thickness terms.
for (const thickness of [0.05, 0.5, 1, 2])
  for (const text of ["H", "HHH", "A\nB", "~{H}", "~{HH}x", "gpg", "H_{2}x", "H^{2}x"])
    for (const h of ["left", "", "right"])
      for (const [style, look] of STYLES.filter(([s]) => s !== "bold"))
        FP_CASES.push({ label: label([10, thickness, style, h || "center"]), text, size: 10, thickness, ...look, justify: h || undefined });
// No thickness in the file: the default stroke width, and bold's.
for (const [style, look] of STYLES) FP_CASES.push({ label: label([1.27, "default", style]), text: "H", size: 1.27, ...look, justify: "left" });
for (const v of V_JUSTIFY)
  FP_CASES.push({ label: label(["property", 1, 0.15, v || "center"]), text: "R1", item: "property", size: 1, thickness: 0.15, justify: v || undefined });

export const SYM_CASES: SymCase[] = [];
let n = 0;
for (const text of ["H", "~{H}", "H_{2}", "A\nB\nC"])
  for (const size of [1.27, 2.54])
    for (const justify of ["", "top", "bottom", "left", "right bottom"])
      for (const angle of [0, 90])
        for (const [style, look] of STYLES.filter(([s]) => s !== "bold")) {
          SYM_CASES.push({
            name: `B${n++}`,
            label: label(["body", size, style, justify || "center", angle]),
            body: { text, size, ...look, justify: justify || undefined, angle },
          });
        }
for (const [style, look] of STYLES)
  SYM_CASES.push({ name: `D${n++}`, label: label(["body default thickness", style]), body: { text: "H", size: 1.27, ...look, justify: "left" } });
for (const reference of ["U", "~{U}", "U_{1}"])
  for (const size of [1.27, 2.54])
    for (const justify of ["", "top", "bottom", "left", "right top"])
      for (const angle of [0, 90])
        SYM_CASES.push({
          name: `R${n++}`,
          label: label(["field", size, justify || "center", angle]),
          reference,
          field: { size, justify: justify || undefined },
          field_at: `1 2 ${angle}`,
        });
// Names shown and hidden, with no, the default and a larger name offset; numbers hidden too.
const PIN_NAMES: [string, string][] = [
  ["offset default", ""],
  ["offset 0", "(pin_names (offset 0))"],
  ["offset 1.016", "(pin_names (offset 1.016))"],
  ["names hidden, offset default", "(pin_names (hide yes))"],
  ["names hidden, offset 0", "(pin_names (offset 0) (hide yes))"],
  ["names hidden, offset 1.016", "(pin_names (offset 1.016) (hide yes))"],
  ["numbers hidden, offset default", "(pin_numbers (hide yes))"],
  ["numbers hidden, offset 0", "(pin_numbers (hide yes)) (pin_names (offset 0))"],
];
for (const angle of [0, 90, 180, 270])
  for (const [look, offset] of PIN_NAMES)
    for (const name of ["IN", "~{IN}", "~", ""])
      for (const [size, thickness] of [[1.27], [1], [2.54, 0.3], [2.54, 0.05]]) {
        const font = `(effects (font (size ${size} ${size})${thickness ? ` (thickness ${thickness})` : ""}))`;
        SYM_CASES.push({
          name: `P${n++}`,
          label: label(["pin", angle, look, size, thickness]),
          pin: `(pin input line (at 0 0 ${angle}) (length 5.08) (name ${JSON.stringify(name)} ${font}) (number "7" ${font}))`,
          pin_names: offset,
          reference: "U",
        });
      }
