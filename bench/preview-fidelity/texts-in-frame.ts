// How many corpus footprints have a text cut at the edge of the element's
// picture: every KiCad 9 footprint is painted (the recording renderer
// measures what the element's canvas renderer draws), framed as the element
// frames it on a canvas of the given size, and counted when one of its
// drawn texts (reference, value, user texts, on a visible layer) reaches
// past the picture. Counted both ways: framed without texts (the frame
// before texts were taken in when they fit) and as the element frames now.
//
// Usage: npx tsx bench/preview-fidelity/texts-in-frame.ts [--size WxH[,WxH…]] [--list N]
// (--list: also print N footprints still cut under the current frame).
// Needs the corpus of tools/kicad-corpus/fetch.sh.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import {
  BBox,
  Camera2,
  LogLevel,
  Vec2,
  buildFootprintPreviewBoard,
  contentBBoxFor,
  frameBBoxFor,
  frameWithTextsFor,
  padsBBox,
  parser_log,
} from "@quillmar/canvas";
import { paintBoard } from "../../canvas/test/support/preview-board.ts";
import { CORPUS_SHARE, optionValue } from "../lib/options.mjs";

const SIZES = optionValue("--size", "234x280,566x392").split(",").map((s) => {
  const [w, h] = s.split("x").map(Number);
  return new Vec2(w!, h!);
});
const LIST = Number(optionValue("--list", "0"));
parser_log.level = LogLevel.ERROR;

/** The world box a canvas of `size` shows once the camera frames `frame`. */
function shown(frame: BBox, size: Vec2): BBox {
  const camera = new Camera2(size, new Vec2(0, 0), 1);
  camera.bbox = frame;
  return camera.bbox;
}

const EPS = 1e-6;
const inside = (b: BBox, view: BBox) =>
  b.x >= view.x - EPS && b.y >= view.y - EPS && b.x2 <= view.x2 + EPS && b.y2 <= view.y2 + EPS;

const counts = SIZES.map(() => ({ withTexts: 0, before: 0, after: 0, takenIn: 0, texts: 0, textsBefore: 0, textsAfter: 0 }));
const stillCut: string[][] = SIZES.map(() => []);
let total = 0;
let failed = 0;
const dir = join(CORPUS_SHARE, "footprints");
for (const lib of readdirSync(dir).sort()) {
  if (!lib.endsWith(".pretty")) continue;
  for (const file of readdirSync(join(dir, lib)).sort()) {
    if (!file.endsWith(".kicad_mod")) continue;
    total++;
    let layers;
    let pads;
    try {
      const board = buildFootprintPreviewBoard(readFileSync(join(dir, lib, file), "utf8"));
      layers = [...paintBoard(board).layers.in_display_order()];
      pads = padsBBox(board);
    } catch {
      failed++;
      continue;
    }
    const texts = layers.filter((l) => l.visible).flatMap((l) => l.text_bboxes);
    if (!texts.length) continue;
    SIZES.forEach((size, i) => {
      const c = counts[i]!;
      c.withTexts++;
      const before = shown(frameBBoxFor(contentBBoxFor(layers)), size);
      const after = shown(frameWithTextsFor(layers, size, pads), size);
      const cutBefore = texts.filter((t) => !inside(t, before)).length;
      const cutAfter = texts.filter((t) => !inside(t, after)).length;
      c.texts += texts.length;
      c.textsBefore += cutBefore;
      c.textsAfter += cutAfter;
      if (cutBefore) c.before++;
      if (cutAfter) {
        c.after++;
        if (stillCut[i]!.length < LIST) stillCut[i]!.push(`${lib}/${file}`);
      }
      if (cutAfter < cutBefore) c.takenIn++;
    });
  }
}

const pct = (n: number, of: number) => `${((100 * n) / of).toFixed(1)} %`;
console.log(`${total} footprints, ${failed} not read, ${counts[0]?.withTexts ?? 0} with drawn texts`);
SIZES.forEach((size, i) => {
  const c = counts[i]!;
  console.log(
    `canvas ${size.x} x ${size.y}: texts cut before ${c.before} (${pct(c.before, total)}), ` +
      `now ${c.after} (${pct(c.after, total)}); fewer texts cut in ${c.takenIn}; ` +
      `of their ${c.texts} texts cut before ${c.textsBefore} (${pct(c.textsBefore, c.texts)}), now ${c.textsAfter} (${pct(c.textsAfter, c.texts)})`,
  );
  for (const name of stillCut[i]!) console.log(`  still cut: ${name}`);
});
