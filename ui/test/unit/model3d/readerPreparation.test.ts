import { afterEach, describe, expect, test, vi } from "vitest";
import { READER_PREPARED, VIEWER_PREPARED, readerPreparation } from "../../../src/lib/model3d/readerPreparation.ts";
import { LOG } from "../../../src/lib/strings.ts";
import { flush, manualIdle } from "../idleHelpers.ts";

afterEach(() => {
  vi.restoreAllMocks();
  performance.clearMeasures(READER_PREPARED);
  performance.clearMeasures(VIEWER_PREPARED);
});

describe("reader preparation", () => {
  test("the first trigger runs the reads at one idle moment, each as soon as the last has finished; later triggers add none", async () => {
    const { idle, queued } = manualIdle();
    const reading: Array<() => void> = [];
    const prime = vi.fn(() => new Promise<void>((resolve) => reading.push(resolve)));
    const trigger = readerPreparation(prime, idle, 3);
    trigger();
    trigger();
    expect(queued).toHaveLength(1);
    expect(prime).not.toHaveBeenCalled();
    queued[0]();
    for (let i = 0; i < 3; i++) {
      await flush();
      expect(prime).toHaveBeenCalledTimes(i + 1);
      expect(performance.getEntriesByName(READER_PREPARED)).toHaveLength(0);
      reading[i]();
    }
    await flush();
    expect(prime).toHaveBeenCalledTimes(3);
    trigger();
    expect(queued).toHaveLength(1);
    expect(performance.getEntriesByName(READER_PREPARED)).toHaveLength(1);
  });

  test.each([
    ["rejects", () => Promise.reject(new Error("wasm compile failed"))],
    ["throws", () => {
      throw new Error("chunk missing");
    }],
  ])("a read that %s is logged and ends the preparation: no read after it", async (_, prime) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { idle, queued } = manualIdle();
    const reads = vi.fn(prime as () => Promise<void>);
    readerPreparation(reads, idle, 3)();
    queued[0]();
    await flush();
    expect(reads).toHaveBeenCalledTimes(1);
    expect(logged).toHaveBeenCalledWith(LOG.readerPrepareFailed, expect.any(Error));
    expect(queued).toHaveLength(1);
    expect(performance.getEntriesByName(READER_PREPARED)).toHaveLength(0);
  });
});

describe("the viewer's preparation after the reads", () => {
  test("runs once, at one more idle moment after the last read, and is recorded after it", async () => {
    const { idle, queued } = manualIdle();
    const order: string[] = [];
    const prime = vi.fn(async () => void order.push("read"));
    const viewer = vi.fn(async () => void order.push("viewer"));
    const trigger = readerPreparation(prime, idle, 2, viewer);
    trigger();
    queued[0]();
    await flush();
    expect(viewer).not.toHaveBeenCalled();
    expect(performance.getEntriesByName(READER_PREPARED)).toHaveLength(1);
    expect(performance.getEntriesByName(VIEWER_PREPARED)).toHaveLength(0);
    expect(queued).toHaveLength(2);
    queued[1]();
    await flush();
    expect(order).toEqual(["read", "read", "viewer"]);
    expect(performance.getEntriesByName(VIEWER_PREPARED)).toHaveLength(1);
    trigger();
    expect(queued).toHaveLength(2);
  });

  test.each([
    ["a failed read: no viewer's preparation", 0],
    ["a failed viewer's preparation: logged, not recorded", 1],
  ])("%s", async (_, failing) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { idle, queued } = manualIdle();
    const fail = () => Promise.reject(new Error("no WebGL"));
    const viewer = vi.fn(failing === 1 ? fail : async () => {});
    readerPreparation(failing === 0 ? fail : async () => {}, idle, 1, viewer)();
    while (queued.length > 0) {
      queued.shift()!();
      await flush();
    }
    expect(viewer).toHaveBeenCalledTimes(failing);
    expect(logged).toHaveBeenCalledWith(failing ? LOG.viewerPrepareFailed : LOG.readerPrepareFailed, expect.any(Error));
    expect(performance.getEntriesByName(VIEWER_PREPARED)).toHaveLength(0);
  });
});
