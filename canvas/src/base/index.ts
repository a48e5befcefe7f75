// The canvas library's base: geometry, colours, logging and type tests.
export { Vec2, type Vec2Like } from "./math/vec2.ts";
export { Matrix3 } from "./math/matrix3.ts";
export { Angle } from "./math/angle.ts";
export { BBox } from "./math/bbox.ts";
export { Arc, arc_center_from_three_points, type ArcDirection } from "./math/arc.ts";
export { Camera2 } from "./math/camera2.ts";
export { Color } from "./color.ts";
export { Logger, LogLevel, default_logger, warn } from "./log.ts";
export { is_string, is_number, is_array, is_iterable } from "./types.ts";
