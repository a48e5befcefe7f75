// The minimal board a footprint preview wraps its footprint in (its 20
// declared layers), and helpers that read fixtures into it, for painter and
// layer tests.
import { KicadPCB } from "../../src/kicad/board/index.ts";
import theme from "../../src/themes/kicad-default.ts";
import { BoardPainter } from "../../src/viewers/board/painter.ts";
import { LayerSet } from "../../src/viewers/board/layers.ts";
import { RecordingRenderer } from "./recording-renderer.ts";

const LAYERS = `(layers
  (0 "F.Cu" signal) (2 "B.Cu" signal) (9 "F.Adhes" user "F.Adhesive") (11 "B.Adhes" user "B.Adhesive")
  (13 "F.Paste" user) (15 "B.Paste" user) (5 "F.SilkS" user "F.Silkscreen") (7 "B.SilkS" user "B.Silkscreen")
  (1 "F.Mask" user) (3 "B.Mask" user) (17 "Dwgs.User" user "User.Drawings") (19 "Cmts.User" user "User.Comments")
  (21 "Eco1.User" user "User.Eco1") (23 "Eco2.User" user "User.Eco2") (25 "Edge.Cuts" user) (27 "Margin" user)
  (31 "F.CrtYd" user "F.Courtyard") (29 "B.CrtYd" user "B.Courtyard") (35 "F.Fab" user) (33 "B.Fab" user))`;

/** A board of the 20 preview layers holding the given footprint texts. */
export function previewBoard(...footprints: string[]): KicadPCB {
  const text = `(kicad_pcb (version 20241229) (generator "quillmar-preview") (general (thickness 1.6)) (paper "A4")
    ${LAYERS} (net 0 "") ${footprints.join("\n")})`;
  return new KicadPCB("preview.kicad_pcb", text);
}

/** A board that declares only the given layers. */
export function boardWithLayers(...names: string[]): KicadPCB {
  const layers = names.map((n, i) => `(${i} "${n}" ${n.endsWith(".Cu") ? "signal" : "user"})`).join(" ");
  return new KicadPCB("b.kicad_pcb", `(kicad_pcb (version 20241229) (layers ${layers}))`);
}

/** Paints a board into a recording renderer; returns the renderer and the filled layer set. */
export function paintBoard(board: KicadPCB): { gfx: RecordingRenderer; layers: LayerSet } {
  const gfx = new RecordingRenderer();
  const layers = new LayerSet(board, theme.board);
  new BoardPainter(gfx, layers, theme.board).paint(board);
  return { gfx, layers };
}
