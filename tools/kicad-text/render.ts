// The render subcommand: shows a footprint or symbol file in the built
// qm-part-preview element in Debian's headless chromium and writes the
// element's canvas as a PNG.
//   render fp|sym FILE OUT.png [--size WxH] [--hide LAYER,...]
// The element is sized WxH CSS pixels (default 800x600) at a device pixel
// ratio of 1; the named footprint layers are hidden by clicking their rows in
// the layer panel (names the footprint does not use are ignored). A reader or
// wrapper error goes to standard error with exit code 1.
import { readFileSync, writeFileSync } from "node:fs";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "../../tests/e2e/lib/chromium.mjs";
import { elementPicture, elementScript } from "../../tests/e2e/lib/preview-page.mjs";

export const RENDER_USAGE = "usage: kicad-text.ts render fp|sym FILE OUT.png [--size WxH] [--hide LAYER,...]";

export interface RenderRequest {
  kind: "fp" | "sym";
  file: string;
  out: string;
  width: number;
  height: number;
  hide: string[];
}

/** The request of a command line (after "render"), or an error text. */
export function parseRenderArgs(argv: string[]): RenderRequest | string {
  const positional: string[] = [];
  let width = 800;
  let height = 600;
  let hide: string[] = [];
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === "--size") {
      const m = /^(\d+)x(\d+)$/.exec(argv[++i] ?? "");
      if (!m || Number(m[1]) < 1 || Number(m[2]) < 1) return `--size wants WxH in whole pixels, got ${argv[i] ?? "nothing"}`;
      width = Number(m[1]);
      height = Number(m[2]);
    } else if (arg === "--hide") {
      if (argv[i + 1] === undefined) return "--hide wants a comma-separated list of layers";
      hide = argv[++i].split(",").map((s) => s.trim()).filter((s) => s !== "");
    } else if (arg.startsWith("--")) {
      return `unknown option ${arg}`;
    } else {
      positional.push(arg);
    }
  }
  const [kind, file, out] = positional;
  if (positional.length !== 3 || (kind !== "fp" && kind !== "sym")) return RENDER_USAGE;
  return { kind, file, out, width, height, hide };
}

export interface RenderInput {
  kind: "fp" | "sym";
  text: string;
  width: number;
  height: number;
  hide: string[];
  /** Runs after the layers are hidden and before the picture is taken, given the canvas's box on the page (to move the camera with the mouse). */
  adjust?: (page: Page, canvas: { x: number; y: number; width: number; height: number }) => Promise<void>;
}

/** Draws one text in the element on a fresh page of `browser`; the element's message when it shows one. */
export function renderText(
  browser: Browser,
  script: string,
  input: RenderInput,
): Promise<{ png: Buffer } | { error: string }> {
  return elementPicture(browser, script, input);
}

export async function render(argv: string[]): Promise<number> {
  const request = parseRenderArgs(argv);
  if (typeof request === "string") {
    process.stderr.write(`${request}\n`);
    return 1;
  }
  const script = await elementScript({ fresh: true });
  const browser = await launchChromium();
  let result;
  try {
    const { kind, width, height, hide } = request;
    result = await renderText(browser, script, { kind, text: readFileSync(request.file, "utf8"), width, height, hide });
  } finally {
    await browser.close();
  }
  if ("error" in result) {
    process.stderr.write(`${result.error}\n`);
    return 1;
  }
  writeFileSync(request.out, result.png);
  return 0;
}
