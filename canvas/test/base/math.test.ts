import { describe, expect, test } from "vitest";
import { Angle, Arc, BBox, Camera2, Matrix3, Vec2 } from "../../src/base/index.ts";

const close = (v: Vec2, x: number, y: number, digits = 5) => {
  expect(v.x).toBeCloseTo(x, digits);
  expect(v.y).toBeCloseTo(y, digits);
};

describe("Vec2", () => {
  test.each([
    { args: [], x: 0, y: 0 },
    { args: [0], x: 0, y: 0 },
    { args: [3, 4], x: 3, y: 4 },
    { args: [[3, 4]], x: 3, y: 4 },
    { args: [{ x: 1, y: 2 }], x: 1, y: 2 },
    { args: [new Vec2(5, 6)], x: 5, y: 6 },
  ])("from $args", ({ args, x, y }) => {
    const v = new Vec2(...args);
    expect([...v]).toEqual([x, y]);
  });

  test.each([
    { args: [NaN, 1], message: "Invalid parameters x: NaN, y: 1." },
    { args: [5], message: "Invalid parameters x: 5, y: undefined." },
    { args: ["a", 1], message: "Invalid parameters x: a, y: 1." },
  ])("refuses $args", ({ args, message }) => {
    expect(() => new Vec2(...args)).toThrow(message);
  });

  test("arithmetic returns new vectors", () => {
    const a = new Vec2(3, 4);
    expect(a.magnitude).toBe(5);
    expect(a.add(new Vec2(1, 1))).toEqual(new Vec2(4, 5));
    expect(a.sub(new Vec2(1, 1))).toEqual(new Vec2(2, 3));
    expect(a.multiply(2)).toEqual(new Vec2(6, 8));
    expect(a.multiply(new Vec2(2, 3))).toEqual(new Vec2(6, 12));
    expect(a.cross(new Vec2(1, 0))).toBe(-4);
    expect(new Vec2(0, 0).normalize()).toEqual(new Vec2(0, 0));
    expect(a.equals(undefined)).toBe(false);
    expect(a).toEqual(new Vec2(3, 4));
  });

  test.each([
    { x: 0, y: 0, deg: 0 },
    { x: 2, y: 0, deg: 0 },
    { x: -2, y: 0, deg: -180 },
    { x: 0, y: 2, deg: 90 },
    { x: 0, y: -2, deg: -90 },
    { x: 3, y: 3, deg: 45 },
    { x: -3, y: -3, deg: -135 },
    { x: 3, y: -3, deg: -45 },
    { x: -3, y: 3, deg: 135 },
  ])("kicad_angle of ($x, $y) is $deg", ({ x, y, deg }) => {
    expect(new Vec2(x, y).kicad_angle.degrees).toBe(deg);
  });
});

describe("Angle", () => {
  test("rotations are exact at right angles", () => {
    const p = new Vec2(1, 0);
    expect(Angle.from_degrees(90).rotate_point(p)).toEqual(new Vec2(0, -1));
    expect(Angle.from_degrees(270).rotate_point(p)).toEqual(new Vec2(0, 1));
    expect(Angle.from_degrees(-90).rotate_point(p)).toEqual(new Vec2(0, 1));
    expect(Angle.from_degrees(180).rotate_point(p, new Vec2(2, 0))).toEqual(new Vec2(3, 0));
    close(Angle.from_degrees(45).rotate_point(p), 0.70711, -0.70711);
  });

  test.each([
    { deg: -90, norm: 270 },
    { deg: 360, norm: 0 },
    { deg: 720.004, norm: 0 },
    { deg: 45.5, norm: 45.5 },
  ])("$deg normalises to $norm", ({ deg, norm }) => {
    expect(Angle.from_degrees(deg).normalize().degrees).toBe(norm);
  });

  test("degrees and radians", () => {
    expect(new Angle(Math.PI / 3).degrees).toBe(60);
    const a = Angle.from_degrees(30);
    expect(new Angle(a)).toBe(a);
    expect(a.copy()).not.toBe(a);
    expect(a.add(Angle.from_degrees(60)).degrees).toBe(90);
    expect(a.sub(Math.PI / 6).degrees).toBe(0);
    expect(a.negative().degrees).toBe(-30);
    expect(Angle.from_degrees(270).is_vertical).toBe(true);
    expect(Angle.from_degrees(180).is_horizontal).toBe(true);
    expect(Angle.from_degrees(-90).is_vertical || Angle.from_degrees(-90).is_horizontal).toBe(false);
  });
});

describe("Matrix3", () => {
  test("rotation and translation compose with b acting first", () => {
    const m = Matrix3.translation(10, 0).rotate_self(Angle.from_degrees(90));
    expect(m.transform(new Vec2(1, 0))).toEqual(new Vec2(10, -1));
    expect(Matrix3.rotation(Math.PI / 2).transform(new Vec2(1, 0))).toEqual(new Vec2(0, -1));
    const inv = m.inverse();
    close(inv.transform(new Vec2(10, -1)), 1, 0);
  });

  test("elements are single precision", () => {
    expect(new Matrix3([0.1, 0, 0, 0, 1, 0, 0, 0, 1]).elements[0]).toBe(Math.fround(0.1));
    expect(() => new Matrix3([1, 2])).toThrow("Matrix3 requires 9 elements, got 1,2");
  });

  test("transform_all is lazy", () => {
    const it = Matrix3.scaling(2, 3).transform_all([new Vec2(1, 1), new Vec2(2, 2)]);
    expect(it.next().value).toEqual(new Vec2(2, 3));
  });

  test("canvas matrix round trip", () => {
    const m = Matrix3.translation(3, 4).scale_self(2, 2);
    const e = m.elements;
    const dom = { m11: e[0], m12: e[1], m14: e[2], m21: e[3], m22: e[4], m24: e[5], m41: e[6], m42: e[7], m44: e[8] };
    expect(Matrix3.from_DOMMatrix(dom).transform(new Vec2(1, 1))).toEqual(new Vec2(5, 6));
  });
});

describe("BBox", () => {
  test("construction flips negative sizes", () => {
    const b = new BBox(10, 10, -4, -2);
    expect([b.x, b.y, b.w, b.h]).toEqual([6, 8, 4, 2]);
    expect(new BBox(0, 0, 3, 0).valid).toBe(true);
    expect(new BBox(0, 0, 0, 3).valid).toBe(true);
  });

  test("combine ignores invalid boxes", () => {
    const ctx = {};
    for (const boxes of [[], [new BBox(5, 5, 0, 0)]]) {
      const c = BBox.combine(boxes, ctx);
      expect([c.x, c.y, c.w, c.h, c.valid, c.context]).toEqual([0, 0, 0, 0, false, ctx]);
    }
    const c = BBox.combine([new BBox(0, 0, 1, 1), new BBox(5, 5, 0, 0), new BBox(2, -1, 1, 1)]);
    expect([c.x, c.y, c.x2, c.y2]).toEqual([0, -1, 3, 1]);
  });

  test("from points, setters, grow and mirror", () => {
    const b = BBox.from_points([new Vec2(1, 2), new Vec2(-1, 5)]);
    expect([b.x, b.y, b.w, b.h]).toEqual([-1, 2, 2, 3]);
    expect(BBox.from_points([]).valid).toBe(false);
    b.x2 = -3;
    expect([b.x, b.w]).toEqual([-3, 2]);
    b.start = new Vec2(0, 0);
    expect([b.x, b.y, b.w, b.h]).toEqual([0, 0, 2, 3]);
    const g = b.grow(1);
    expect([g.x, g.y, g.w, g.h]).toEqual([-1, -1, 4, 5]);
    const m = new BBox(1, 2, 3, 4, "ctx").mirror_vertical();
    expect([m.x, m.y, m.w, m.h, m.context]).toEqual([1, -6, 3, 4, undefined]);
    expect(new BBox(0, 0, 2, 4).center).toEqual(new Vec2(1, 2));
  });
});

describe("Arc", () => {
  test("through three points clockwise", () => {
    const arc = Arc.from_three_points(new Vec2(1, 0), new Vec2(0, 1), new Vec2(-1, 0));
    close(arc.center, 0, 0);
    expect(arc.radius).toBeCloseTo(1);
    expect(arc.start_angle.degrees).toBe(0);
    expect(arc.end_angle.degrees).toBe(180);
    expect(arc.direction).toBe("clockwise");
    const pts = arc.to_polyline();
    expect(pts).toHaveLength(33);
    close(pts[0], 1, 0);
    close(pts[32], -1, 0);
  });

  test("through three points counter-clockwise", () => {
    const arc = Arc.from_three_points(new Vec2(1, 0), new Vec2(0, -1), new Vec2(-1, 0));
    expect(arc.direction).toBe("counter-clockwise");
    expect(arc.start_angle.degrees).toBe(180);
    expect(arc.end_angle.degrees).toBe(360);
    const pts = arc.to_polyline();
    close(pts[0], 1, 0);
    close(pts[pts.length - 1], -1, 0);
    for (let i = 1; i < pts.length; i++) {
      expect(pts[i].sub(pts[i - 1]).magnitude).toBeLessThanOrEqual(2 * Math.sin(Math.PI / 64) + 1e-12);
    }
  });

  test.each([
    { name: "collinear", s: [0, 0], m: [1, 1], e: [2, 2], n: 3 },
    { name: "coinciding", s: [1, 1], m: [1, 1], e: [1, 1], n: 1 },
    { name: "mid on an end", s: [0, 0], m: [0, 0], e: [2, 0], n: 2 },
  ])("$name points make a straight path with a finite box", ({ s, m, e, n }) => {
    const arc = Arc.from_three_points(new Vec2(s), new Vec2(m), new Vec2(e));
    const pts = arc.to_polyline();
    expect(pts).toHaveLength(n);
    expect(pts[0]).toEqual(new Vec2(s));
    expect(arc.end_point).toEqual(new Vec2(e));
    const box = BBox.from_points(pts);
    expect(Number.isFinite(box.w) && box.w <= 2).toBe(true);
  });

  test("snaps the centre to the nanometre grid", () => {
    const arc = Arc.from_three_points(new Vec2(-0.5, 0), new Vec2(0, 0.5), new Vec2(0.5, 0));
    expect(arc.center).toEqual(new Vec2(0, 0));
    expect(arc.radius).toBe(0.5);
  });

  test.each([
    { name: "quarter", c: [0, 0], s: [1, 0], e: [0, 1], sa: 0, ea: 90 },
    { name: "wrapping", c: [0, 0], s: [0, 1], e: [1, 0], sa: -270, ea: 0 },
    { name: "negative end", c: [0, 0], s: [0, 1], e: [0, -1], sa: 90, ea: 270 },
    { name: "full circle", c: [0, 0], s: [1, 0], e: [1, 0], sa: 0, ea: 360 },
  ])("from centre and ends: $name", ({ c, s, e, sa, ea }) => {
    const arc = Arc.from_center_start_end(new Vec2(c), new Vec2(s), new Vec2(e), 0.1);
    expect([arc.start_angle.degrees, arc.end_angle.degrees, arc.direction]).toEqual([sa, ea, "clockwise"]);
    expect(arc.start_angle.degrees).toBeLessThan(arc.end_angle.degrees);
  });
});

describe("Camera2", () => {
  test("frames a box", () => {
    const cam = new Camera2(new Vec2(400, 300));
    cam.bbox = new BBox(-5, -5, 10, 10);
    expect(cam.zoom).toBe(30);
    expect(cam.center).toEqual(new Vec2(0, 0));
    expect(cam.matrix.transform(new Vec2(0, 0))).toEqual(new Vec2(200, 150));
    close(cam.screen_to_world(new Vec2(200, 150)), 0, 0);
  });
});
