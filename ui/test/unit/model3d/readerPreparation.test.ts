import { afterEach, describe, expect, test, vi } from "vitest";
import { READER_PREPARED, VIEWER_PREPARED, pagePreparation, readerPreparation, viewerPreparation } from "../../../src/lib/model3d/readerPreparation.ts";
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

describe("the viewer's preparation, beside the reader's", () => {
  test("runs once, at an idle moment of its own, and is recorded after it; later triggers add none", async () => {
    const { idle, queued } = manualIdle();
    const viewer = vi.fn(async () => {});
    const trigger = viewerPreparation(viewer, idle);
    trigger();
    trigger();
    expect(queued).toHaveLength(1);
    expect(viewer).not.toHaveBeenCalled();
    queued[0]();
    await flush();
    expect(viewer).toHaveBeenCalledTimes(1);
    expect(performance.getEntriesByName(VIEWER_PREPARED)).toHaveLength(1);
    trigger();
    expect(queued).toHaveLength(1);
  });

  test.each([
    ["a read that never ends", () => new Promise<void>(() => {})],
    ["a failed read", () => Promise.reject(new Error("wasm compile failed"))],
  ])("neither waits for the other: the viewer's is recorded beside %s", async (_, prime) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { idle, queued } = manualIdle();
    const viewer = vi.fn(async () => {});
    readerPreparation(prime, idle, 1)();
    viewerPreparation(viewer, idle)();
    expect(queued).toHaveLength(2);
    queued[1]();
    await flush();
    expect(viewer).toHaveBeenCalledTimes(1);
    expect(performance.getEntriesByName(VIEWER_PREPARED)).toHaveLength(1);
    queued[0]();
    await flush();
    expect(performance.getEntriesByName(READER_PREPARED)).toHaveLength(0);
  });

  test("a failed viewer's preparation is logged, not recorded", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { idle, queued } = manualIdle();
    viewerPreparation(() => Promise.reject(new Error("no WebGL")), idle)();
    queued[0]();
    await flush();
    expect(logged).toHaveBeenCalledWith(LOG.viewerPrepareFailed, expect.any(Error));
    expect(performance.getEntriesByName(VIEWER_PREPARED)).toHaveLength(0);
    expect(queued).toHaveLength(1);
  });
});

describe("the page's 3D preparations", () => {
  test.each([
    ["the reader's read ends, then the preview element's preparation", ["read", "preview"]],
    ["the preview element's preparation ends, then the reader's read", ["preview", "read"]],
  ])("the reader's starts at the first rows; the viewer's only once %s", async (_, order) => {
    const { idle, queued } = manualIdle();
    let endRead = () => {};
    const prime = vi.fn(() => new Promise<void>((resolve) => (endRead = resolve)));
    const viewer = vi.fn(async () => {});
    const page = pagePreparation(prime, viewer, idle);
    page.firstRows();
    page.firstRows();
    expect(queued).toHaveLength(1);
    queued[0]();
    await flush();
    expect(prime).toHaveBeenCalledTimes(1);
    for (const [i, step] of order.entries()) {
      expect(queued).toHaveLength(1);
      if (step === "read") endRead();
      else page.previewEnded();
      await flush();
      if (i === 0) expect(queued).toHaveLength(1);
    }
    expect(queued).toHaveLength(2);
    queued[1]();
    await flush();
    expect(viewer).toHaveBeenCalledTimes(1);
    expect(performance.getEntriesByName(VIEWER_PREPARED)).toHaveLength(1);
  });

  test("a failed read still lets the viewer's preparation follow", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { idle, queued } = manualIdle();
    const viewer = vi.fn(async () => {});
    const page = pagePreparation(() => Promise.reject(new Error("wasm compile failed")), viewer, idle);
    page.previewEnded();
    page.firstRows();
    queued[0]();
    await flush();
    expect(queued).toHaveLength(2);
    queued[1]();
    await flush();
    expect(viewer).toHaveBeenCalledTimes(1);
  });
});
