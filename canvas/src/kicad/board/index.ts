// The footprint and board model: lengths are millimetres, angles degrees;
// footprint items sit relative to the footprint's origin, y pointing down.
export * from "./graphics.ts";
export * from "./texts.ts";
export * from "./pads.ts";
export * from "./zones.ts";
export * from "./model.ts";
export * from "./footprint.ts";
export * from "./pcb.ts";
