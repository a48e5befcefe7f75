// `kicad-text.ts parse FILE`: reads a KiCad file with the canvas library's
// readers and describes it in one JSON line: its kind, format version and
// the numbers of pads, graphics, symbols and pins it holds. A read error
// (or a version outside the accepted window) is thrown, so the tool prints
// it on standard error and exits with 1.
import { type FileKind, type Footprint, type LibSymbol, LogLevel, ioFor, parser_log } from "@quillmar/canvas";

const KIND_BY_HEAD: Record<string, FileKind> = {
  footprint: "kicad_mod",
  kicad_pcb: "kicad_pcb",
  kicad_symbol_lib: "kicad_sym",
  kicad_sch: "kicad_sch",
};

/** The kind from the file's extension, else from its head token. */
function kind_of(text: string, path: string): FileKind {
  const ext = /\.(kicad_mod|kicad_pcb|kicad_sym|kicad_sch)$/.exec(path)?.[1];
  if (ext) return ext as FileKind;
  const head = /^\s*\(\s*([A-Za-z_]+)/.exec(text)?.[1] ?? "";
  const kind = KIND_BY_HEAD[head];
  if (!kind) throw new Error(`${path}: not a KiCad footprint, board, symbol library or schematic`);
  return kind;
}

const footprint_counts = (fp: Footprint) => ({ pads: fp.pads.length, graphics: fp.drawings.length });

function symbol_counts(symbols: Iterable<LibSymbol>) {
  let pins = 0;
  let graphics = 0;
  for (const s of symbols) {
    for (const unit of [s, ...s.children]) {
      pins += unit.pins.length;
      graphics += unit.drawings.length;
    }
  }
  return { pins, graphics };
}

export function parse(text: string, path: string): string {
  // Info messages would go to standard output; warnings still reach standard error.
  parser_log.level = LogLevel.ERROR;
  const kind = kind_of(text, path);
  const counts = { pads: 0, graphics: 0, symbols: 0, pins: 0 };
  let version: number | undefined;

  switch (kind) {
    case "kicad_mod": {
      const fp = ioFor(kind).parse(text, path);
      version = fp.version;
      Object.assign(counts, footprint_counts(fp));
      break;
    }
    case "kicad_pcb": {
      const board = ioFor(kind).parse(text, path);
      version = board.version;
      counts.graphics = board.drawings.length;
      for (const fp of board.footprints) {
        const c = footprint_counts(fp);
        counts.pads += c.pads;
        counts.graphics += c.graphics;
      }
      break;
    }
    case "kicad_sym": {
      const lib = ioFor(kind).parse(text, path);
      version = lib.version;
      counts.symbols = lib.symbols.length;
      Object.assign(counts, symbol_counts(lib.symbols));
      break;
    }
    case "kicad_sch": {
      const sch = ioFor(kind).parse(text, path);
      version = sch.version;
      counts.symbols = sch.symbols.size;
      for (const s of sch.symbols.values()) counts.pins += s.pins.length;
      break;
    }
  }

  const fields = { kind, version, ...counts };
  return `{${Object.entries(fields)
    .map(([k, v]) => `${JSON.stringify(k)}: ${JSON.stringify(v)}`)
    .join(", ")}}\n`;
}
