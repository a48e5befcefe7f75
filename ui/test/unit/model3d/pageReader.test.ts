// The page's side of the reader's worker, with a fake Worker: the first
// worker gets the WebAssembly file's address and later ones the module it
// compiled, one read at a time in order, a cancelled read dropped (the worker
// ended with it when it was being read, the next read on a new worker), a
// reader that cannot be created failing every later read, a worker that
// breaks failing its read only, and a worker whose reader's memory grew past
// the limit ended after its read, a fresh one started from the compiled
// module at idle or at once for a waiting read; the preparation's reads of
// the small model held until the reader is created and waiting behind the
// page's own reads.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ModelPart } from "../../../src/lib/model3d/modelParts.ts";
import type { ReaderReply, ReaderRequest } from "../../../src/lib/model3d/readerMessages.ts";

/** A read's answer as the worker sends it, less its type. */
type ReadAnswer = Extract<ReaderReply, { type: "read" }> extends infer T ? (T extends unknown ? Omit<T, "type"> : never) : never;

class FakeWorker {
  static made: FakeWorker[] = [];
  posted: ReaderRequest[] = [];
  terminated = false;
  onmessage: ((e: { data: ReaderReply }) => void) | null = null;
  onerror: ((e: { message: string; preventDefault(): void }) => void) | null = null;
  constructor(readonly url: URL, readonly options: WorkerOptions) {
    FakeWorker.made.push(this);
  }
  postMessage(message: ReaderRequest) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  /** The ids of the reads posted to this worker. */
  get reads() {
    return this.posted.flatMap((m) => (m.type === "read" ? [m.id] : []));
  }
  answer(reply: ReadAnswer & { heapBytes?: number }) {
    this.onmessage?.({ data: { type: "read", ...reply } as ReaderReply });
  }
  compiled(module: WebAssembly.Module) {
    this.onmessage?.({ data: { type: "compiled", module } });
  }
  /** The worker's reader is created. */
  ready() {
    this.onmessage?.({ data: { type: "ready" } });
  }
}

const MODULE = { compiled: true } as unknown as WebAssembly.Module;
const parts = (n: number): ModelPart[] => [{ color: null, position: new Float32Array(3 * n), normal: new Float32Array(3 * n), index: null }];
const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};
const settled = <T,>(p: Promise<T>) => {
  const state: { value?: T; error?: unknown; done: boolean } = { done: false };
  p.then((value) => Object.assign(state, { value, done: true }), (error) => Object.assign(state, { error, done: true }));
  return state;
};

let reader: typeof import("../../../src/lib/model3d/pageReader.ts");
const FILE = { type: "init", wasm: expect.stringMatching(/occt-import-js\.wasm$/) };

beforeEach(async () => {
  vi.resetModules();
  FakeWorker.made = [];
  vi.stubGlobal("Worker", FakeWorker);
  reader = await import("../../../src/lib/model3d/pageReader.ts");
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the reader's worker, seen from the page", () => {
  test("the first worker gets the file to compile; reads run one at a time, in order", async () => {
    const a = settled(reader.readModel("A"));
    const b = settled(reader.readModel("B"));
    await flush();
    const [worker] = FakeWorker.made;
    expect(worker.options).toEqual({ type: "module" });
    expect(worker.url.pathname).toMatch(/stepWorker\.ts$/);
    expect(worker.posted[0]).toEqual(FILE);
    expect(worker.posted.slice(1)).toEqual([{ type: "read", id: expect.any(Number), text: "A" }]);

    const [idA] = worker.reads;
    worker.answer({ id: idA + 100, parts: parts(9) });
    await flush();
    expect(a.done).toBe(false);
    worker.answer({ id: idA, parts: parts(1) });
    await flush();
    expect(a.value).toEqual(parts(1));
    expect(worker.posted.at(-1)).toMatchObject({ type: "read", text: "B" });
    worker.answer({ id: worker.reads[1], error: "STEP parse produced no geometry" });
    await flush();
    expect((b.error as Error).message).toBe("STEP parse produced no geometry");
    expect(FakeWorker.made).toHaveLength(1);
  });

  test("cancelling the read in progress ends its worker; the next read starts a new one with the compiled module", async () => {
    const stop = new AbortController();
    const a = settled(reader.readModel("A", stop.signal));
    const b = settled(reader.readModel("B"));
    await flush();
    const [first] = FakeWorker.made;
    first.compiled(MODULE);
    stop.abort();
    await flush();
    expect(first.terminated).toBe(true);
    expect((a.error as DOMException).name).toBe("AbortError");
    const second = FakeWorker.made[1];
    expect(second.posted).toEqual([{ type: "init", wasm: MODULE }, { type: "read", id: expect.any(Number), text: "B" }]);
    first.answer({ id: first.reads[0], parts: parts(1) });
    second.answer({ id: second.reads[0], parts: parts(2) });
    await flush();
    expect(b.value).toEqual(parts(2));
  });

  test("a worker ended before it compiled the file leaves the file to the next worker", async () => {
    const stop = new AbortController();
    reader.readModel("A", stop.signal).catch(() => {});
    reader.readModel("B");
    await flush();
    stop.abort();
    await flush();
    expect(FakeWorker.made.map((w) => w.posted[0])).toEqual([FILE, FILE]);
  });

  test("cancelling a waiting read drops it and leaves the worker reading", async () => {
    const stop = new AbortController();
    reader.readModel("A");
    const b = settled(reader.readModel("B", stop.signal));
    const c = settled(reader.readModel("C"));
    await flush();
    stop.abort();
    await flush();
    const [worker] = FakeWorker.made;
    expect((b.error as DOMException).name).toBe("AbortError");
    expect(worker.terminated).toBe(false);
    worker.answer({ id: worker.reads[0], parts: parts(1) });
    await flush();
    expect(worker.posted.at(-1)).toMatchObject({ type: "read", text: "C" });
    expect(c.done).toBe(false);
  });

  test("a signal aborted before the read posts nothing", async () => {
    const stop = new AbortController();
    stop.abort();
    await expect(reader.readModel("A", stop.signal)).rejects.toMatchObject({ name: "AbortError" });
    expect(FakeWorker.made.flatMap((w) => w.reads)).toEqual([]);
  });

  test("a reader that cannot be created fails this read and every later one, without asking a worker again", async () => {
    const a = settled(reader.readModel("A"));
    const b = settled(reader.readModel("B"));
    await flush();
    const [worker] = FakeWorker.made;
    worker.answer({ id: worker.reads[0], error: "out of memory", readerFailed: true });
    await flush();
    expect((a.error as Error).message).toBe("out of memory");
    expect((b.error as Error).message).toBe("out of memory");
    await expect(reader.readModel("C")).rejects.toThrow("out of memory");
    expect(worker.reads).toHaveLength(1);
  });

  test("a worker that breaks fails its read; the next read gets a new worker", async () => {
    const a = settled(reader.readModel("A"));
    const b = settled(reader.readModel("B"));
    await flush();
    const [first] = FakeWorker.made;
    const preventDefault = vi.fn();
    first.onerror!({ message: "script error", preventDefault });
    await flush();
    expect(preventDefault).toHaveBeenCalled();
    expect(first.terminated).toBe(true);
    expect((a.error as Error).message).toBe("the STEP reader's worker failed: script error");
    expect(b.done).toBe(false);
    expect(FakeWorker.made[1].posted.at(-1)).toMatchObject({ type: "read", text: "B" });
  });

  describe("the preparation's reads of the small model wait behind the page's", () => {
    const texts = (worker: FakeWorker) => worker.posted.flatMap((m) => (m.type === "read" ? [m.text] : []));

    test("a primer read waits until the reader is created: a page read asked for meanwhile is the worker's first", async () => {
      const primed = settled(reader.primeReader());
      await flush();
      const [worker] = FakeWorker.made;
      expect(worker.posted).toEqual([FILE]);
      const a = settled(reader.readModel("A"));
      await flush();
      worker.compiled(MODULE);
      worker.ready();
      await flush();
      expect(texts(worker)).toEqual(["A"]);
      worker.answer({ id: worker.reads[0], parts: parts(1) });
      await flush();
      expect(a.value).toEqual(parts(1));
      expect(texts(worker)).toEqual(["A", reader.primerStep]);
      worker.answer({ id: worker.reads[1], parts: parts(2) });
      await flush();
      expect(primed.done).toBe(true);
      expect(FakeWorker.made).toHaveLength(1);
    });

    test("a page read asked for while a primer read runs waits for it on the same worker, not for a new one", async () => {
      const primed = settled(reader.primeReader());
      await flush();
      const [worker] = FakeWorker.made;
      worker.compiled(MODULE);
      worker.ready();
      await flush();
      expect(texts(worker)).toEqual([reader.primerStep]);
      const a = settled(reader.readModel("A"));
      await flush();
      expect(worker.terminated).toBe(false);
      worker.answer({ id: worker.reads[0], parts: parts(1) });
      await flush();
      expect(primed.done).toBe(true);
      expect(texts(worker)).toEqual([reader.primerStep, "A"]);
      worker.answer({ id: worker.reads[1], parts: parts(2) });
      await flush();
      expect(a.value).toEqual(parts(2));
      expect(FakeWorker.made).toHaveLength(1);
    });
  });

  test("a worker that breaks before its reader is created fails the primer read waiting for it, and no other worker starts", async () => {
    const primed = settled(reader.primeReader());
    await flush();
    FakeWorker.made[0].onerror!({ message: "script error", preventDefault: () => {} });
    await flush();
    expect((primed.error as Error).message).toBe("the STEP reader's worker failed: script error");
    expect(FakeWorker.made).toHaveLength(1);
  });

  describe("the reader's memory after a read", () => {
    /** Idle callbacks, run by the test. */
    let idle: Array<() => void>;
    beforeEach(() => {
      idle = [];
      vi.stubGlobal("requestIdleCallback", (run: () => void) => idle.push(run));
    });

    test.each([
      { heap: "at the limit", over: 0, retired: false },
      { heap: "past the limit", over: 1, retired: true },
    ])("$heap after a read ($over bytes over): worker ended $retired", async ({ over, retired }) => {
      const a = settled(reader.readModel("A"));
      await flush();
      const [first] = FakeWorker.made;
      first.compiled(MODULE);
      first.answer({ id: first.reads[0], parts: parts(1), heapBytes: reader.READER_HEAP_LIMIT + over });
      await flush();
      expect(a.value).toEqual(parts(1));
      expect(first.terminated).toBe(retired);
      expect(FakeWorker.made).toHaveLength(1);

      // The fresh worker starts at idle, before any read asks for it.
      for (const run of idle) run();
      expect(FakeWorker.made).toHaveLength(retired ? 2 : 1);
      const last = FakeWorker.made.at(-1)!;
      if (retired) expect(last.posted).toEqual([{ type: "init", wasm: MODULE }]);
      const b = settled(reader.readModel("B"));
      await flush();
      expect(FakeWorker.made).toHaveLength(retired ? 2 : 1);
      expect(last.posted.at(-1)).toMatchObject({ type: "read", text: "B" });
      last.answer({ id: last.reads.at(-1)!, parts: parts(2) });
      await flush();
      expect(b.value).toEqual(parts(2));
    });

    test("a failed read past the limit ends its worker as well; a waiting read starts the fresh one at once, idle adds none", async () => {
      const a = settled(reader.readModel("A"));
      const b = settled(reader.readModel("B"));
      await flush();
      const [first] = FakeWorker.made;
      first.compiled(MODULE);
      first.answer({ id: first.reads[0], error: "STEP parse produced no geometry", heapBytes: 2 * reader.READER_HEAP_LIMIT });
      await flush();
      expect((a.error as Error).message).toBe("STEP parse produced no geometry");
      expect(first.terminated).toBe(true);
      expect(FakeWorker.made).toHaveLength(2);
      const second = FakeWorker.made[1];
      expect(second.posted).toEqual([{ type: "init", wasm: MODULE }, { type: "read", id: expect.any(Number), text: "B" }]);
      for (const run of idle) run();
      expect(FakeWorker.made).toHaveLength(2);
      second.answer({ id: second.reads[0], parts: parts(3) });
      await flush();
      expect(b.value).toEqual(parts(3));
    });
  });
});
