export {};
export * from "./base/index.ts";
export { formatDouble, quoteString, SexprWriter, normalize } from "./v2/sexpr/writer.ts";
export * from "./kicad/index.ts";
export { ioFor, ioRegistry, IoRegistry, SchIO, SymIO, PcbIO, FpIO, MIN_ACCEPTED_VERSION, MIN_ACCEPTED_BOARD_VERSION, type FileKind, type IO } from "./v2/io/registry.ts";
export { makeSchematicSymbol, mergeLibSymbol, writeLibSymbol, writeEffects, propertyHidden, newUuid, setUuidGenerator, LIB_ONLY_PROPERTY_PREFIX, type MakeSymbolOptions } from "./v2/tools/sch/item-factory.ts";
// The rendering core: renderer and Canvas 2D back end, view layers, the
// painting framework and painters, the stroke font and text records, the
// default theme and render settings.
export { RenderState, RenderStateStack, RenderLayer, Renderer, Canvas2DRenderer, Canvas2dRenderLayer, DrawCommand } from "./graphics/index.ts";
// The shapes share names with the base's mathematical Arc; reach them as shapes.Circle, shapes.Arc, ….
export * as shapes from "./graphics/shapes.ts";
export { ViewLayer, ViewLayerSet, type ViewLayerOptions } from "./viewers/base/view-layers.ts";
export { ItemPainter, DocumentPainter, StrokePainter, painter_log, type PaintableDocument } from "./viewers/base/painter.ts";
export {
  LayerSet as BoardLayerSet,
  LayerNames as BoardLayerNames,
  CopperLayerNames,
  HoleLayerNames,
  NetNameLayerNames,
  virtual_layer_for,
  is_virtual,
  is_copper,
  theme_color_for,
} from "./viewers/board/layers.ts";
export { BoardPainter } from "./viewers/board/painter.ts";
export { LayerSet as SchematicLayerSet, LayerNames as SchematicLayerNames } from "./viewers/schematic/layers.ts";
export { SchematicPainter, get_symbol_transform, type SymbolTransform } from "./viewers/schematic/painter.ts";
export {
  StrokeFont,
  StrokeGlyph,
  Font as TextFont,
  TextAttributes,
  TextStyle,
  Markup,
  MarkupNode,
  EDAText,
  LibText,
  SchField,
  TEXT_UNITS_PER_MM,
  kiround,
  type GlyphRun,
} from "./kicad/text/index.ts";
export { theme } from "./themes/kicad-default.ts";
export type { Theme, BoardTheme, SchematicTheme } from "./themes/theme.ts";
export { BoardRenderSettings, defaultBoardRenderSettings } from "./v2/view/board/render-settings.ts";
export { SchRenderSettings, defaultSchRenderSettings } from "./v2/view/sch/render-settings.ts";
// Preview documents: the wrapper board and schematic a raw part text becomes,
// and what the layer panel lists.
export {
  buildPartPreviewDoc,
  type PartPreviewDoc,
  type PartPreviewKind,
} from "./v2/embed/part-preview-core.ts";
export {
  buildFootprintPreviewBoard,
  buildSymbolPreviewSchematic,
  wrapFootprintAsBoard,
  FOOTPRINT_HEADER,
  PREVIEW_BOARD_LAYERS,
  PREVIEW_BOARD_VERSION,
  PREVIEW_SYMBOL_AT,
  PREVIEW_SYMBOL_LIB,
} from "./v2/embed/preview-wrappers.ts";
export {
  LAYER_LABELS,
  LAYER_UI_ORDER,
  hiddenViewLayers,
  partLayerLabel,
  swatchColorFor,
  usedBoardLayers,
  viewLayersFor,
} from "./v2/dialogs/ipc-wizard/layer-filter.ts";
// The interactive preview view: camera, view and its fixed-size renderer.
export {
  FALLBACK_FRAME,
  FRAME_MARGIN_RATIO,
  WHEEL_ZOOM_PER_PIXEL,
  ZOOM_IN_LIMIT,
  ZOOM_OUT_LIMIT,
  contentBBoxFor,
  frameBBoxFor,
  frameWithTextsFor,
  panBy,
  wheelZoomFactor,
  zoomAt,
} from "./v2/dialogs/ipc-wizard/preview-camera.ts";
export {
  createDocPreview,
  createFootprintPreview,
  createSchematicPreview,
  type DocPreview,
  type PreviewPipeline,
} from "./v2/dialogs/ipc-wizard/preview-view.ts";
export { FixedSizeCanvas2DRenderer } from "./v2/dialogs/thumbnail.ts";
export { padsBBox } from "./viewers/board/pads-bbox.ts";
