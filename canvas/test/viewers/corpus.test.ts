// The painters against real KiCad files: every KiCad 9 footprint, wrapped
// in the preview board, and every non-derived symbol of the KiCad 9 symbol
// libraries, placed in the preview schematic, paints without an exception
// into finite layer boxes whose union is not empty. A fixed sample runs by
// default; KICAD_CORPUS=full paints every file (`npm run test:corpus -w
// canvas`). The tests skip, saying why, when the corpus cannot be had.
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import { BBox } from "../../src/base/math/bbox.ts";
import { LogLevel } from "../../src/base/log.ts";
import { parser_log } from "../../src/kicad/parser.ts";
import type { ViewLayerSet } from "../../src/viewers/base/view-layers.ts";
import { painter_log } from "../../src/viewers/base/painter.ts";
import { paintBoard, previewBoard } from "../support/preview-board.ts";
import { paintSchematic, previewSchematic } from "../support/preview-schematic.ts";
import { corpus, corpusMissing, footprintFiles, sample, symbolFiles } from "../writer/corpus.ts";

const found = corpus();
const TIMEOUT_MS = 1_800_000;

/** A problem with the layer boxes, or undefined when they are finite and their union is not empty. */
function frame_problem(layers: ViewLayerSet): string | undefined {
  const boxes = [...layers.in_order(), layers.overlay].flatMap((l) => [...l.bboxes.values()]);
  const bad = boxes.find((b) => b.valid && ![b.x, b.y, b.w, b.h].every(Number.isFinite));
  if (bad) return `non-finite box ${bad}`;
  const frame = BBox.combine(boxes);
  return frame.valid ? undefined : "nothing drawn";
}

/** Symbols that extend another are placed through their parent; the rest stand alone. */
function standalone_symbols(lib_text: string): string[] {
  const out: string[] = [];
  const re = /^\t\(symbol "((?:[^"\\]|\\.)*)"/gm;
  const starts: number[] = [];
  for (let m = re.exec(lib_text); m; m = re.exec(lib_text)) starts.push(m.index);
  starts.forEach((start, i) => {
    const body = lib_text.slice(start, starts[i + 1] ?? lib_text.lastIndexOf(")"));
    if (!/^\t\t\(extends /m.test(body)) out.push(body);
  });
  return out;
}

describe.skipIf(!found)(`painting the KiCad corpus${found ? "" : ` (${corpusMissing})`}`, { timeout: TIMEOUT_MS }, () => {
  beforeAll(() => {
    parser_log.level = LogLevel.ERROR;
    painter_log.level = LogLevel.ERROR;
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterAll(() => {
    parser_log.level = LogLevel.INFO;
    painter_log.level = LogLevel.INFO;
    vi.restoreAllMocks();
  });

  test("KiCad 9 footprints paint into finite, non-empty frames", () => {
    const files = sample(footprintFiles(found!.kicad9), 100);
    const failures: string[] = [];
    for (const file of files) {
      try {
        const problem = frame_problem(paintBoard(previewBoard(readFileSync(file, "utf8"))).layers);
        if (problem) failures.push(`${file}: ${problem}`);
      } catch (e) {
        failures.push(`${file}: ${(e as Error).message.slice(0, 200)}`);
      }
    }
    expect(failures).toEqual([]);
    expect(files.length).toBeGreaterThan(100);
  });

  test("KiCad 9 symbols paint into finite, non-empty frames", () => {
    const files = sample(symbolFiles(found!.kicad9), 40);
    const failures: string[] = [];
    let painted = 0;
    for (const file of files) {
      const text = readFileSync(file, "utf8");
      const head = text.slice(0, text.indexOf("\t(symbol "));
      for (const body of standalone_symbols(text)) {
        const name = body.slice(0, 120).split('"')[1];
        try {
          const problem = frame_problem(paintSchematic(previewSchematic(`${head}${body})`)).layers);
          if (problem) failures.push(`${file} ${name}: ${problem}`);
          painted++;
        } catch (e) {
          failures.push(`${file} ${name}: ${(e as Error).message.slice(0, 200)}`);
        }
      }
    }
    expect(failures).toEqual([]);
    expect(painted).toBeGreaterThan(100);
  });
});
