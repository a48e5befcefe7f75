// The registry of KiCad file readers: one format plugin per file kind, each
// building its model from the text and then checking that the file's format
// version lies in the window of KiCad dialects the readers accept.
import { Footprint, KicadPCB } from "../../kicad/board/index.ts";
import { KicadSch } from "../../kicad/schematic.ts";
import { KicadSymbolLib } from "../../kicad/symbol-lib.ts";

export type FileKind = "kicad_sch" | "kicad_sym" | "kicad_pcb" | "kicad_mod";

/** The oldest accepted schematic and symbol-library version (KiCad 6). */
export const MIN_ACCEPTED_VERSION = 20211123;
/** The oldest accepted board and footprint version (KiCad 6). */
export const MIN_ACCEPTED_BOARD_VERSION = 20211014;

export interface IO<M> {
  /** The newest format version known for the kind. */
  readonly outputVersion: number;
  /** Oldest and newest accepted versions, both inclusive. */
  readonly acceptsVersions: readonly [number, number];
  /** The model of a file; fails on a read error or a version outside the window. */
  parse(text: string, filename: string): M;
  serialize(model: M): string;
}

class VersionedIO<M extends { version?: number }> implements IO<M> {
  readonly acceptsVersions: readonly [number, number];

  constructor(
    readonly kind: FileKind,
    readonly outputVersion: number,
    oldest: number,
    private readonly build: (text: string, filename: string) => M,
  ) {
    this.acceptsVersions = [oldest, outputVersion];
  }

  parse(text: string, filename: string): M {
    const model = this.build(text, filename);
    const version = model.version;
    if (typeof version !== "number" || !Number.isFinite(version)) {
      throw new Error(`${this.kind}: "${filename}" has no (version …) header — not a valid document`);
    }
    const [oldest, newest] = this.acceptsVersions;
    if (version < oldest || version > newest) {
      throw new Error(
        `${this.kind}: "${filename}" is version ${version}, outside the accepted dialect window [${oldest}, ${newest}]`,
      );
    }
    return model;
  }

  serialize(_model: M): string {
    throw new Error(`${this.kind}: writing files is not supported`);
  }
}

export class SchIO extends VersionedIO<KicadSch> {
  constructor() {
    super("kicad_sch", 20260101, MIN_ACCEPTED_VERSION, (text, filename) => new KicadSch(filename, text));
  }
}

export class SymIO extends VersionedIO<KicadSymbolLib> {
  constructor() {
    super("kicad_sym", 20251024, MIN_ACCEPTED_VERSION, (text, filename) => new KicadSymbolLib(filename, text));
  }
}

export class PcbIO extends VersionedIO<KicadPCB> {
  constructor() {
    super("kicad_pcb", 20260206, MIN_ACCEPTED_BOARD_VERSION, (text, filename) => new KicadPCB(filename, text));
  }
}

/** Footprints keep no filename. */
export class FpIO extends VersionedIO<Footprint> {
  constructor() {
    super("kicad_mod", 20260206, MIN_ACCEPTED_BOARD_VERSION, (text) => new Footprint(text));
  }
}

interface PluginByKind {
  kicad_sch: IO<KicadSch>;
  kicad_sym: IO<KicadSymbolLib>;
  kicad_pcb: IO<KicadPCB>;
  kicad_mod: IO<Footprint>;
}

export class IoRegistry {
  #plugins = new Map<string, IO<unknown>>();

  /** Installs or replaces the plugin of a kind. */
  register(kind: string, plugin: IO<unknown>): void {
    this.#plugins.set(kind, plugin);
  }

  get<K extends FileKind>(kind: K): PluginByKind[K];
  get(kind: string): IO<unknown>;
  get(kind: string): IO<unknown> {
    const plugin = this.#plugins.get(kind);
    if (!plugin) {
      const registered = [...this.#plugins.keys()].join(", ") || "none";
      throw new Error(`IoRegistry: no IO plugin registered for "${kind}" (registered: ${registered})`);
    }
    return plugin;
  }

  get kinds(): string[] {
    return [...this.#plugins.keys()];
  }
}

/** The one shared registry, with the four readers in registration order. */
export const ioRegistry = new IoRegistry();
ioRegistry.register("kicad_sch", new SchIO());
ioRegistry.register("kicad_sym", new SymIO());
ioRegistry.register("kicad_pcb", new PcbIO());
ioRegistry.register("kicad_mod", new FpIO());

/** The plugin for a file kind; fails for an unregistered kind, naming the registered ones. */
export function ioFor<K extends FileKind>(kind: K): PluginByKind[K];
export function ioFor(kind: string): IO<unknown>;
export function ioFor(kind: string): IO<unknown> {
  return ioRegistry.get(kind);
}
