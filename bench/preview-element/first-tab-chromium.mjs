// The Footprint tab's first picture of a page against later ones in Debian's
// headless chromium: the built page (ui/dist) against the scripted fake back
// end of ui/test/page, by hand, never by a test run. Parts found by one word,
// each with a footprint of its own (a grid of pads with its texts, the pad
// count varying a little), are selected in turn and their Footprint tab
// opened, timed as bench/preview-element/first-tab.mjs times it in the
// window (element, drawn, read, shown). Two pages: "at once" opens the first
// tab as soon as the results are there; "settled" first waits until what
// the page prepares at idle after the first results has finished (the 3D
// viewer's preparation, the last of them) and then --settle seconds
// (default 1).
//
//   node bench/preview-element/first-tab-chromium.mjs [--views N] [--pages N]
import { launch, openPage } from "../../ui/test/page/harness.mjs";
import { openFootprintTab } from "./first-tab-timing.mjs";
import { optionValue } from "../lib/options.mjs";

const VIEWS = Number(optionValue("--views", "6"));
const PAGES = Number(optionValue("--pages", "3"));
const SETTLE_MS = Number(optionValue("--settle", "1")) * 1000;

/** A footprint's data: an n × n grid of rounded pads, a silkscreen outline, a reference and a value. */
function gridQmfp(n, name) {
  const pads = [];
  for (let i = 0; i < n * n; i++) {
    pads.push({ number: String(i + 1), type: "smd", shape: "roundrect", roundrectRatio: 0.25,
      at: { x: (i % n) - n / 2, y: Math.floor(i / n) - n / 2 }, size: { w: 0.6, h: 0.6 }, layers: ["copper.front", "mask.front", "paste.front"] });
  }
  const e = n / 2 + 0.5;
  return JSON.stringify({
    name,
    pads,
    shapes: [{ kind: "rect", layer: "silk.front", start: { x: -e, y: -e }, end: { x: e, y: e }, width: 0.12 }],
    texts: [
      { role: "reference", text: "REF**", at: { x: 0, y: -e - 1 }, layer: "silk.front", size: 1, thickness: 0.15 },
      { role: "value", text: name, at: { x: 0, y: e + 1 }, layer: "fab.front", size: 1, thickness: 0.15 },
    ],
  });
}


const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const ms = (x) => `${Math.round(x)} ms`;
const KEYS = ["element", "drawn", "read", "shown"];
const phases = (t) => KEYS.map((k) => `${k} ${ms(t[k])}`).join(", ");

const { browser, close } = await launch();
try {
  for (const settled of [false, true]) {
    const firsts = [];
    const laters = [];
    for (let p = 0; p < PAGES; p++) {
      const parts = Array.from({ length: VIEWS }, (_, i) =>
        [8100 + i, { source_pn: `C${8100 + i}`, description: `TABBENCH ${i}` }, { footprint_qmfp: gridQmfp(6 + i, `Grid_${6 + i}x${6 + i}`) }]);
      const { page, context } = await openPage(browser, {
        width: 1600,
        height: 1000,
        setup: {
          content: `(${({ parts }) => {
            for (const [lcsc, over, detail] of parts) {
              window.__fake.addPart("qm-catalog", lcsc, over);
              window.__fake.details[lcsc] = detail;
            }
          }})(${JSON.stringify({ parts })})`,
        },
      });
      await page.fill(".search-input", "TABBENCH");
      await page.waitForSelector(".part-row");
      if (settled) {
        // The 3D reader's and viewer's preparations: wait for both, so that the tab does not share the thread with them.
        await page.waitForFunction(() => ["quillmar:step-reader-prepared", "quillmar:step-viewer-prepared"]
          .every((name) => performance.getEntriesByName(name).length > 0), null, { timeout: 120_000 });
        await page.waitForTimeout(SETTLE_MS);
      }
      const views = [];
      for (const [, { source_pn }] of parts) {
        await page.locator(".part-row", { has: page.locator(".part-lcsc", { hasText: new RegExp(`^${source_pn}$`) }) }).click();
        await page.waitForSelector('.detail[aria-busy="false"]');
        views.push(await page.evaluate(openFootprintTab));
        await page.locator(".tab-btn", { hasText: /^Details$/ }).click();
      }
      firsts.push(views[0]);
      laters.push(...views.slice(1));
      await context.close();
    }
    const med = (vs) => Object.fromEntries(KEYS.map((k) => [k, median(vs.map((v) => v[k]))]));
    console.log(`${settled ? "settled" : "at once"} (${PAGES} pages): first tab median ${phases(med(firsts))} ` +
      `(shown ${firsts.map((v) => ms(v.shown)).join(", ")}); later tabs median ${phases(med(laters))}`);
  }
} finally {
  await close();
}
