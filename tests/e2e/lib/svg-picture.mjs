// KiCad's SVG plots (kicad-cli fp export svg, sizes in mm) as pictures for the
// fidelity comparison (bench/preview-fidelity/compare.ts's PictureSpec), for
// the fidelity benchmark and the element's checks against KiCad's pictures.
import { readFileSync } from "node:fs";

/** The SVG file as a data URL, rasterised with its longer side maxSide pixels over `background`. */
export function svgPicture(file, maxSide, background) {
  const svg = readFileSync(file, "utf8");
  const m = /width="([\d.]+)mm" height="([\d.]+)mm"/.exec(svg);
  if (!m) throw new Error(`${file}: no size in mm`);
  const [w, h] = [Number(m[1]), Number(m[2])];
  const scale = maxSide / Math.max(w, h);
  return {
    url: `data:image/svg+xml;base64,${Buffer.from(svg).toString("base64")}`,
    width: Math.round(w * scale),
    height: Math.round(h * scale),
    background,
  };
}
