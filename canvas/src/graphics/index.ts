// The renderer, its shapes and the Canvas 2D back end.
export { Circle, Arc, Polyline, Polygon } from "./shapes.ts";
export { RenderState, RenderStateStack, RenderLayer, Renderer } from "./renderer.ts";
export { Canvas2DRenderer, Canvas2dRenderLayer, DrawCommand } from "./canvas2d.ts";
