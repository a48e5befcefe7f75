import { afterEach, describe, expect, test, vi } from "vitest";
import { IDLE_FALLBACK_MS, idleOnce, whenAllCalled, whenIdle, whenIdleAfterFrame, whenQuiet } from "../../src/lib/idlePreparation.ts";
import { flush, manualIdle } from "./idleHelpers.ts";

const FIRST = "test:first-prepared";
const SECOND = "test:second-prepared";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  performance.clearMeasures(FIRST);
  performance.clearMeasures(SECOND);
});

describe("steps of one preparation", () => {
  test("each step waits for the last one's end, then for an idle moment of its own; each measure after its step", async () => {
    const { idle, queued } = manualIdle();
    let finishFirst = () => {};
    const order: string[] = [];
    const first = () => new Promise<void>((resolve) => (finishFirst = () => (order.push("first"), resolve())));
    const second = async () => void order.push("second");
    const then = vi.fn();
    idleOnce([{ run: first, measure: FIRST, failed: "first failed" }, { run: second, measure: SECOND, failed: "second failed" }], idle, then)();
    queued[0]();
    await flush();
    expect(queued).toHaveLength(1);
    finishFirst();
    await flush();
    expect(performance.getEntriesByName(FIRST)).toHaveLength(1);
    expect(performance.getEntriesByName(SECOND)).toHaveLength(0);
    expect(queued).toHaveLength(2);
    expect(then).not.toHaveBeenCalled();
    queued[1]();
    await flush();
    expect(order).toEqual(["first", "second"]);
    expect(performance.getEntriesByName(SECOND)).toHaveLength(1);
    // Both measured from the trigger: the second spans the first.
    expect(performance.getEntriesByName(SECOND)[0].startTime).toBe(performance.getEntriesByName(FIRST)[0].startTime);
    expect(then).toHaveBeenCalledTimes(1);
  });

  test.each([
    { end: "fails", run: () => Promise.reject(new Error("broken")), logged: true },
    { end: "has nothing to prepare", run: async () => false, logged: false },
  ])("a step that $end ends the preparation there and hands on", async ({ run, logged }) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { idle, queued } = manualIdle();
    const later = vi.fn(async () => {});
    const then = vi.fn();
    idleOnce([{ run, times: 3, measure: FIRST, failed: "first failed" }, { run: later, measure: SECOND, failed: "later failed" }], idle, then)();
    queued[0]();
    await flush();
    expect(queued).toHaveLength(1);
    expect(later).not.toHaveBeenCalled();
    expect(performance.getEntriesByName(FIRST)).toHaveLength(0);
    expect(then).toHaveBeenCalledTimes(1);
    expect(error.mock.calls).toEqual(logged ? [["first failed", expect.any(Error)]] : []);
  });

  test("no steps: the trigger hands on at once", () => {
    const then = vi.fn();
    const { idle, queued } = manualIdle();
    const trigger = idleOnce([], idle, then);
    trigger();
    trigger();
    expect(queued).toHaveLength(0);
    expect(then).toHaveBeenCalledTimes(1);
  });
});

describe("a preparation that waits for two events", () => {
  test.each([
    { name: "in order", calls: [0, 1] },
    { name: "the other way round, the first twice", calls: [1, 0, 0] },
  ])("runs once both have happened ($name)", ({ calls }) => {
    const run = vi.fn();
    const callbacks = whenAllCalled(2, run);
    for (const [n, i] of calls.entries()) {
      callbacks[i]();
      expect(run).toHaveBeenCalledTimes(n >= 1 ? 1 : 0);
    }
    callbacks[0]();
    callbacks[1]();
    expect(run).toHaveBeenCalledTimes(1);
  });
});

describe("idle scheduling", () => {
  test("requestIdleCallback where the web view has it", () => {
    const ric = vi.fn();
    vi.stubGlobal("requestIdleCallback", ric);
    const run = vi.fn();
    whenIdle(run);
    expect(ric).toHaveBeenCalledTimes(1);
    expect(run).not.toHaveBeenCalled();
    ric.mock.calls[0][0]({ didTimeout: false, timeRemaining: () => 10 });
    expect(run).toHaveBeenCalledTimes(1);
  });

  test("while the page is busy at an idle moment, the next one is waited for", () => {
    const { idle, queued } = manualIdle();
    let busy = true;
    const run = vi.fn();
    whenQuiet(() => busy, idle)(run);
    queued[0]();
    queued[1]();
    expect(run).not.toHaveBeenCalled();
    expect(queued).toHaveLength(3);
    busy = false;
    queued[2]();
    expect(run).toHaveBeenCalledTimes(1);
    expect(queued).toHaveLength(3);
  });

  test.each([
    { name: "then the next frame and a task after it", frames: true },
    { name: "at once where the web view has no frames", frames: false },
  ])("after an idle moment: $name", ({ frames }) => {
    vi.useFakeTimers();
    vi.stubGlobal("requestIdleCallback", undefined);
    const raf = vi.fn();
    vi.stubGlobal("requestAnimationFrame", frames ? raf : undefined);
    const run = vi.fn();
    whenIdleAfterFrame(run);
    vi.advanceTimersByTime(IDLE_FALLBACK_MS);
    expect(run).toHaveBeenCalledTimes(frames ? 0 : 1);
    if (!frames) return;
    expect(raf).toHaveBeenCalledTimes(1);
    raf.mock.calls[0][0](0);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    expect(run).toHaveBeenCalledTimes(1);
  });

  test("a timeout where it has not", () => {
    vi.useFakeTimers();
    vi.stubGlobal("requestIdleCallback", undefined);
    const run = vi.fn();
    whenIdle(run);
    vi.advanceTimersByTime(IDLE_FALLBACK_MS - 1);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
  });
});
