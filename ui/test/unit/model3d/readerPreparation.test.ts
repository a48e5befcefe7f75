import { afterEach, describe, expect, test, vi } from "vitest";
import {
  IDLE_FALLBACK_MS,
  READER_PREPARED,
  readerPreparation,
  whenIdle,
} from "../../../src/lib/model3d/readerPreparation.ts";
import { LOG } from "../../../src/lib/strings.ts";

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

/** An idle scheduler the test runs by hand. */
function manualIdle() {
  const queued: Array<() => void> = [];
  return { idle: (run: () => void) => void queued.push(run), queued };
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  performance.clearMeasures(READER_PREPARED);
});

describe("reader preparation", () => {
  test("the first trigger runs the reads one idle moment each, one after another; later triggers add none", async () => {
    const { idle, queued } = manualIdle();
    const prime = vi.fn(async () => {});
    const trigger = readerPreparation(prime, idle, 3);
    trigger();
    trigger();
    expect(queued).toHaveLength(1);
    expect(prime).not.toHaveBeenCalled();
    for (let i = 0; i < 3; i++) {
      expect(performance.getEntriesByName(READER_PREPARED)).toHaveLength(0);
      queued[i]();
      await flush();
      expect(prime).toHaveBeenCalledTimes(i + 1);
    }
    trigger();
    expect(queued).toHaveLength(3);
    expect(performance.getEntriesByName(READER_PREPARED)).toHaveLength(1);
  });

  test.each([
    ["rejects", () => Promise.reject(new Error("wasm compile failed"))],
    ["throws", () => {
      throw new Error("chunk missing");
    }],
  ])("a read that %s is logged and ends the preparation", async (_, prime) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { idle, queued } = manualIdle();
    readerPreparation(prime as () => Promise<void>, idle, 3)();
    queued[0]();
    await flush();
    expect(logged).toHaveBeenCalledWith(LOG.readerPrepareFailed, expect.any(Error));
    expect(queued).toHaveLength(1);
    expect(performance.getEntriesByName(READER_PREPARED)).toHaveLength(0);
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
