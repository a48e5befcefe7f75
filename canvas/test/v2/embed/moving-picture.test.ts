// A costly drawing in motion: wheel steps and drags move its last picture,
// a full replay follows when the motion rests, the drag ends or anything
// else redraws; cheaper drawings replay every frame.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Camera2 } from "../../../src/base/math/camera2.ts";
import { Vec2 } from "../../../src/base/math/vec2.ts";
import { hiddenViewLayers } from "../../../src/v2/dialogs/ipc-wizard/layer-filter.ts";
import {
  MOTION_REST_MS,
  MOVING_PICTURE_MIN_COST,
  pictureShift,
} from "../../../src/v2/dialogs/ipc-wizard/moving-picture.ts";
import { panBy, wheelZoomFactor, zoomAt } from "../../../src/v2/dialogs/ipc-wizard/preview-camera.ts";
import { createFootprintPreview, type DocPreview } from "../../../src/v2/dialogs/ipc-wizard/preview-view.ts";
import { buildFootprintPreviewBoard } from "../../../src/v2/embed/preview-wrappers.ts";
import type { KicadPCB } from "../../../src/kicad/board/index.ts";
import { FakeCanvasElement, FakePath2D, type FakeContext2D } from "../../support/fake-canvas.ts";

describe("pictureShift", () => {
  it.each([
    { what: "a wheel step about a point", move: (c: Camera2) => zoomAt(c, new Vec2(100, 80), wheelZoomFactor(-100), 2) },
    { what: "a pan", move: (c: Camera2) => panBy(c, new Vec2(10, 10), new Vec2(35.5, -5)) },
    {
      what: "wheel steps out and a pan",
      move: (c: Camera2) => {
        zoomAt(c, new Vec2(300, 20), wheelZoomFactor(240), 2);
        panBy(c, new Vec2(0, 0), new Vec2(-12, 40));
      },
    },
  ])("puts every point of the picture where the moved camera shows it: $what", ({ move }) => {
    const from = new Camera2(new Vec2(400, 300), new Vec2(1, -2), 2);
    const to = new Camera2(from.viewport_size.copy(), from.center.copy(), from.zoom);
    move(to);
    const shift = pictureShift(from, to);
    for (const p of [new Vec2(0, 0), new Vec2(3, 7), new Vec2(-40, 12)]) {
      const [q, r] = [from.world_to_screen(p), to.world_to_screen(p)];
      expect(shift.scale * q.x + shift.x).toBeCloseTo(r.x, 2);
      expect(shift.scale * q.y + shift.y).toBeCloseTo(r.y, 2);
    }
  });
});

/** n × n round pads at a 1 mm pitch on F.Cu and F.Mask: 2·n² shapes at the fitted zoom (numbers too small to draw). */
const grid = (n: number) => {
  const pads = [];
  for (let i = 0; i < n * n; i++) {
    pads.push(`(pad "${i + 1}" smd circle (at ${i % n} ${Math.floor(i / n)}) (size 0.5 0.5) (layers "F.Cu" "F.Mask"))`);
  }
  return `(footprint "G" (version 20241229) (generator "t") (layer "F.Cu") ${pads.join(" ")})`;
};
const LARGE = grid(50);
const PAD_RED = "rgba(200, 52, 52, 1)";

describe("a costly drawing in motion", () => {
  let element: FakeCanvasElement;
  let copies: FakeCanvasElement[];
  /** Whether a copy gets a 2D context. */
  let copyContext: boolean;
  let view: DocPreview<KicadPCB>;
  beforeEach(async () => {
    vi.useFakeTimers();
    element = new FakeCanvasElement();
    copies = [];
    copyContext = true;
    vi.stubGlobal("Path2D", FakePath2D);
    vi.stubGlobal("window", { devicePixelRatio: 1 });
    // The view's own canvas first, then the copies of its picture.
    let made = 0;
    vi.stubGlobal("document", {
      createElement: () => {
        if (made++ === 0) return element;
        copies.push(copyContext ? new FakeCanvasElement() : new FakeCanvasElement(null as unknown as FakeContext2D));
        return copies.at(-1);
      },
    });
    view = createFootprintPreview(400, 300);
    await view.setDoc(buildFootprintPreviewBoard(LARGE));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const calls = () => element.context.calls;
  const padFills = () => calls().filter((c) => c.op === "fill" && c.style === PAD_RED);
  const paths = () => calls().filter((c) => c.op === "fill" || c.op === "stroke");
  const images = () => calls().filter((c) => c.op.startsWith("drawImage"));
  const resetCalls = () => (element.context.calls = []);
  const shapes = () => padFills().reduce((n, c) => n + c.path!.ops.filter((o) => o[0] === "arc").length, 0);

  it("moves its last picture with wheel steps and a drag, and replays once the motion rests or the drag ends", () => {
    expect(2 * shapes()).toBeGreaterThanOrEqual(MOVING_PICTURE_MIN_COST);
    const fitted = { ...padFills().at(-1)!.transform! };
    resetCalls();

    // Two wheel steps in about (100, 80): the picture is copied once and scaled about that point.
    element.dispatch("wheel", { deltaY: -100, deltaMode: 0, clientX: 100, clientY: 80 });
    element.dispatch("wheel", { deltaY: -100, deltaMode: 0, clientX: 100, clientY: 80 });
    expect(paths()).toEqual([]);
    expect(copies).toHaveLength(1);
    expect(copies[0].context.calls.map((c) => [c.op, c.image])).toEqual([["drawImage 0 0", element]]);
    const s = wheelZoomFactor(-100) ** 2;
    const moved = images().at(-1)!;
    expect(moved.image).toBe(copies[0]);
    expect(moved.transform!.a).toBeCloseTo(s, 9);
    expect(moved.transform!.e).toBeCloseTo(100 * (1 - s), 3);
    expect(moved.transform!.f).toBeCloseTo(80 * (1 - s), 3);

    vi.advanceTimersByTime(MOTION_REST_MS - 1);
    expect(paths()).toEqual([]);
    vi.advanceTimersByTime(1);
    const zoomed = { ...padFills().at(-1)!.transform! };
    expect(zoomed.a / fitted.a).toBeCloseTo(s, 5);
    expect((100 - zoomed.e) / zoomed.a).toBeCloseTo((100 - fitted.e) / fitted.a, 4);

    // A drag moves the new picture by whole pixels; letting go replays at once, where the pointer is.
    resetCalls();
    element.dispatch("pointerdown", { button: 0, pointerId: 3, clientX: 100, clientY: 80 });
    element.dispatch("pointermove", { pointerId: 3, clientX: 125, clientY: 70 });
    element.dispatch("pointermove", { pointerId: 3, clientX: 131.4, clientY: 64.6 });
    expect(paths()).toEqual([]);
    expect(copies[0].context.calls).toHaveLength(2);
    expect(images().at(-1)!.transform).toEqual({ a: 1, b: 0, c: 0, d: 1, e: 31, f: -15 });
    element.dispatch("pointerup", { pointerId: 3, clientX: 131.4, clientY: 64.6 });
    const panned = padFills().at(-1)!.transform!;
    expect(panned.e - zoomed.e).toBeCloseTo(31.4, 3);
    expect(panned.f - zoomed.f).toBeCloseTo(-15.4, 3);
    resetCalls();
    vi.advanceTimersByTime(10 * MOTION_REST_MS);
    expect(calls()).toEqual([]);
  });

  it("replays a drag's frames again after the motion rested with the button held", () => {
    element.dispatch("pointerdown", { button: 0, pointerId: 3, clientX: 100, clientY: 80 });
    element.dispatch("pointermove", { pointerId: 3, clientX: 110, clientY: 80 });
    vi.advanceTimersByTime(MOTION_REST_MS);
    resetCalls();
    element.dispatch("pointermove", { pointerId: 3, clientX: 120, clientY: 80 });
    // The picture drawn at rest is the one copied and moved.
    expect(paths()).toEqual([]);
    expect(copies[0].context.calls).toHaveLength(2);
    expect(images().at(-1)!.transform!.e).toBe(10);
  });

  it.each([
    { what: "a layer switch", act: () => view.setHiddenLayers([]) },
    { what: "a double click", act: () => element.dispatch("dblclick", {}) },
    { what: "a re-fit", act: () => view.zoomToFit() },
    { what: "a new document", act: () => view.setDoc(buildFootprintPreviewBoard(LARGE)) },
  ])("replays at once on $what in motion, and the rest adds no frame", async ({ act }) => {
    element.dispatch("wheel", { deltaY: -100, deltaMode: 0, clientX: 100, clientY: 80 });
    resetCalls();
    await act();
    expect(padFills().length).toBeGreaterThan(0);
    expect(images()).toEqual([]);
    resetCalls();
    vi.advanceTimersByTime(10 * MOTION_REST_MS);
    expect(calls()).toEqual([]);
  });

  it("replays in full when the browser gives the copy no 2D context", () => {
    copyContext = false;
    resetCalls();
    element.dispatch("wheel", { deltaY: -100, deltaMode: 0, clientX: 100, clientY: 80 });
    expect(copies).toHaveLength(1);
    expect(padFills().length).toBeGreaterThan(0);
    expect(images()).toEqual([]);
  });

  it("replays every frame once hidden layers leave a cheaper picture", () => {
    resetCalls();
    view.setHiddenLayers(hiddenViewLayers(["F.Mask"]));
    expect(shapes()).toBeLessThan(MOVING_PICTURE_MIN_COST);
    resetCalls();
    element.dispatch("wheel", { deltaY: -100, deltaMode: 0, clientX: 100, clientY: 80 });
    expect(padFills().length).toBeGreaterThan(0);
    expect([images(), copies]).toEqual([[], []]);
  });
});
