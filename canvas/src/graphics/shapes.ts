// The shapes a renderer draws. Fields are public and mutable: the renderer
// replaces a shape's colour, points or centre while it prepares the shape.
// World lengths in millimetres; angles as `Angle` values.
import { Color } from "../base/color.ts";
import { Angle } from "../base/math/angle.ts";
import { Vec2 } from "../base/math/vec2.ts";

/** A filled disc. */
export class Circle {
  constructor(
    public center: Vec2,
    public radius: number,
    public color: Color = Color.transparent_black,
  ) {}
}

/** A stroked arc from `start_angle` to `end_angle`, growing clockwise on screen. */
export class Arc {
  constructor(
    public center: Vec2,
    public radius: number,
    public start_angle: Angle = new Angle(0),
    public end_angle: Angle = new Angle(Math.PI * 2),
    public width: number = 0,
    public color: Color = Color.transparent_black,
  ) {}
}

/** An open stroked polyline. */
export class Polyline {
  constructor(
    public points: Vec2[],
    public width: number = 0,
    public color: Color = Color.transparent_black,
  ) {}
}

/** A closed filled polygon. */
export class Polygon {
  constructor(
    public points: Vec2[],
    public color: Color = Color.transparent_black,
  ) {}
}
