import { afterEach, describe, expect, test, vi } from "vitest";
import { PREVIEW_PREPARED, PRIMER_ROUNDS, previewPreparation, untilQuiet } from "../../../src/lib/detail/previewPreparation.ts";
import { LOG } from "../../../src/lib/strings.ts";
import { flush, manualIdle } from "../idleHelpers.ts";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  performance.clearMeasures(PREVIEW_PREPARED);
});

describe("preview preparation", () => {
  test("the first trigger prepares each round at an idle moment of its own, records it after the last, then hands on; later triggers do nothing", async () => {
    const { idle, queued } = manualIdle();
    const order: string[] = [];
    const prepare = vi.fn(async () => {
      order.push("preview");
      return true;
    });
    const then = vi.fn(() => void order.push("next"));
    const trigger = previewPreparation(prepare, idle, then);
    trigger();
    trigger();
    expect(queued).toHaveLength(1);
    expect(prepare).not.toHaveBeenCalled();
    for (let round = 0; round < PRIMER_ROUNDS; round++) {
      expect(performance.getEntriesByName(PREVIEW_PREPARED)).toHaveLength(0);
      queued[round]();
      await flush();
      expect(prepare).toHaveBeenCalledTimes(round + 1);
    }
    expect(order).toEqual([...Array(PRIMER_ROUNDS).fill("preview"), "next"]);
    expect(performance.getEntriesByName(PREVIEW_PREPARED)).toHaveLength(1);
    trigger();
    expect(queued).toHaveLength(PRIMER_ROUNDS);
    expect(prepare).toHaveBeenCalledTimes(PRIMER_ROUNDS);
  });

  test("a round that gives way ends the preparation unrecorded and hands on", async () => {
    const { idle, queued } = manualIdle();
    const prepare = vi.fn(async () => prepare.mock.calls.length < 2);
    const then = vi.fn();
    previewPreparation(prepare, idle, then, 3)();
    while (queued.length > 0) {
      queued.shift()!();
      await flush();
    }
    expect(prepare).toHaveBeenCalledTimes(2);
    expect(performance.getEntriesByName(PREVIEW_PREPARED)).toHaveLength(0);
    expect(then).toHaveBeenCalledTimes(1);
  });

  test.each([
    ["rejects", () => Promise.reject(new Error("Error: part preview: bad text"))],
    ["throws", () => {
      throw new Error("no element script");
    }],
  ])("a preparation that %s is logged, not recorded, and still hands on", async (_, prepare) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { idle, queued } = manualIdle();
    const then = vi.fn();
    previewPreparation(prepare as () => Promise<boolean>, idle, then)();
    queued[0]();
    await flush();
    expect(logged).toHaveBeenCalledWith(LOG.previewPrepareFailed, expect.any(Error));
    expect(performance.getEntriesByName(PREVIEW_PREPARED)).toHaveLength(0);
    expect(then).toHaveBeenCalledTimes(1);
  });

  test("a page without the element prepares nothing, records nothing and hands on", async () => {
    const { idle, queued } = manualIdle();
    const then = vi.fn();
    previewPreparation(async () => false, idle, then)();
    queued[0]();
    await flush();
    expect(performance.getEntriesByName(PREVIEW_PREPARED)).toHaveLength(0);
    expect(then).toHaveBeenCalledTimes(1);
  });
});

describe("a round holding for a pending search (untilQuiet)", () => {
  /** Starts untilQuiet with a search pending for `busyPolls` looks and a frame drawn only when the test says so. */
  function hold(busyPolls: number) {
    vi.useFakeTimers();
    let looks = 0;
    let givingWay = false;
    const busy = () => looks++ < busyPolls;
    const frames: Array<() => void> = [];
    let answer: boolean | undefined;
    void untilQuiet(busy, () => givingWay, (run) => void frames.push(run)).then((a) => (answer = a));
    return {
      frames,
      answer: () => answer,
      giveWay: () => (givingWay = true),
      /** Lets the round look again `n` times. */
      poll: async (n: number) => {
        for (let i = 0; i < n; i++) await vi.advanceTimersByTimeAsync(20);
      },
    };
  }

  test("no search pending: it goes on at once, without waiting for a frame", async () => {
    const h = hold(0);
    await flush();
    expect(h.answer()).toBe(true);
    expect(h.frames).toHaveLength(0);
  });

  test("a pending search: it holds until the search has its rows, then until the frame after them is drawn", async () => {
    const h = hold(3);
    await h.poll(2);
    expect(h.answer()).toBeUndefined();
    expect(h.frames).toHaveLength(0);
    await h.poll(2);
    expect(h.frames).toHaveLength(1);
    await flush();
    expect(h.answer(), "not before the rows' frame").toBeUndefined();
    h.frames[0]();
    await flush();
    expect(h.answer()).toBe(true);
  });

  test.each([
    ["while the search is pending", false],
    ["while it waits for the frame", true],
  ])("a preview of the page's own shown %s: it gives way (false)", async (_, afterRows) => {
    const h = hold(3);
    await h.poll(afterRows ? 4 : 1);
    h.giveWay();
    if (afterRows) h.frames[0]();
    await h.poll(1);
    expect(h.answer()).toBe(false);
    if (!afterRows) expect(h.frames).toHaveLength(0);
  });
});
