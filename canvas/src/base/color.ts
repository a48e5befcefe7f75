// An RGBA colour with components from 0 to 1. Transparent black (0, 0, 0, 0)
// is the library's value for "no colour given".

export class Color {
  constructor(
    public r: number,
    public g: number,
    public b: number,
    public a = 1,
  ) {}

  static get transparent_black(): Color {
    return new Color(0, 0, 0, 0);
  }

  static get black(): Color {
    return new Color(0, 0, 0, 1);
  }

  static get white(): Color {
    return new Color(1, 1, 1, 1);
  }

  /** #rgb, #rrggbb, #rrggbbaa, rgb(r, g, b) or rgba(r, g, b, a) with r, g, b from 0 to 255. */
  static from_css(text: string): Color {
    if (text.startsWith("#")) {
      let hex = text.slice(1);
      if (/^[0-9a-fA-F]+$/.test(hex) && [3, 6, 8].includes(hex.length)) {
        if (hex.length === 3) hex = [...hex].map((c) => c + c).join("");
        if (hex.length === 6) hex += "FF";
        const part = (i: number) => parseInt(hex.slice(i * 2, i * 2 + 2), 16) / 255;
        return new Color(part(0), part(1), part(2), part(3));
      }
    } else if (text.startsWith("rgb")) {
      let css = text;
      if (!css.startsWith("rgba")) css = css.replace("rgb(", "rgba(").replace(")", ", 1)");
      const inner = css.slice(css.indexOf("rgba(") + 5, css.lastIndexOf(")"));
      const parts = inner.split(",");
      if (parts.length !== 4) throw new Error(`Invalid color ${inner}`);
      const [r, g, b, a] = parts.map((p) => parseFloat(p));
      return new Color(r / 255, g / 255, b / 255, a);
    }
    throw new Error(`Unable to parse CSS color string ${text}`);
  }

  copy(): Color {
    return new Color(this.r, this.g, this.b, this.a);
  }

  to_css(): string {
    return `rgba(${this.r_255}, ${this.g_255}, ${this.b_255}, ${this.a})`;
  }

  get r_255(): number {
    return Math.round(this.r * 255);
  }

  set r_255(v: number) {
    this.r = v / 255;
  }

  get g_255(): number {
    return Math.round(this.g * 255);
  }

  set g_255(v: number) {
    this.g = v / 255;
  }

  get b_255(): number {
    return Math.round(this.b * 255);
  }

  set b_255(v: number) {
    this.b = v / 255;
  }

  get is_transparent_black(): boolean {
    return this.r === 0 && this.g === 0 && this.b === 0 && this.a === 0;
  }

  with_alpha(a: number): Color {
    return new Color(this.r, this.g, this.b, a);
  }
}
