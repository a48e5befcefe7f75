// The 3D tab's logic with a fake panel, command and viewer: the STEP cache,
// the texts, disposal, and overlapping loads (the newest one wins).
import { describe, expect, test, vi } from "vitest";
import type { Part } from "../../../src/lib/api/types.ts";
import { ModelTab, type ViewerModule } from "../../../src/lib/model3d/modelTab.svelte.ts";
import { ModelCache } from "../../../src/lib/model3d/modelCache.ts";
import type { ModelPart } from "../../../src/lib/model3d/modelParts.ts";

const part = (lcsc: number, extra: Partial<Part> = {}) => ({ lcsc, source: "jlc", has_model: true, ...extra }) as Part;

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}
const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

/**
 * A panel with one selected part. `step` answers get_part_step (a value, or a
 * function of the part); `mount` answers each mount (by default at once).
 */
function panel(
  opts: { step?: (p: Part) => Promise<string | null>; mount?: (text: string) => Promise<void>; models?: ModelCache } = {},
) {
  const state = { tab: "details", part: part(1) as Part | null };
  const viewers: Array<{ text: string; disposed: boolean }> = [];
  /** The signal of every mount's read, by STEP text. */
  const signals = new Map<string, AbortSignal>();
  const getPartStep = vi.fn(opts.step ?? (async (p: Part) => `STEP ${p.lcsc}`));
  // A model's parts stand for its text here: one part whose arrays hold its characters.
  const partsOf = (text: string): ModelPart[] => {
    const position = Float32Array.from(text, (c) => c.charCodeAt(0));
    return [{ color: null, position, normal: position, index: null }];
  };
  const textOf = (parts: readonly ModelPart[]) => String.fromCharCode(...parts[0].position);
  const readModel = vi.fn(async (text: string, signal?: AbortSignal) => {
    signals.set(text, signal!);
    return partsOf(text);
  });
  const viewer: ViewerModule = {
    readModel,
    async mountModelViewer(_container, parts) {
      const text = textOf(parts);
      await (opts.mount ?? (async () => {}))(text);
      const v = { text, disposed: false };
      viewers.push(v);
      return () => (v.disposed = true);
    },
  };
  const loadViewer = vi.fn(async () => viewer);
  const tab = new ModelTab({
    showModelTab: () => (state.tab = "model"),
    modelTabShown: () => state.tab === "model",
    selectedPart: () => state.part,
    getPartStep,
    rendered: async () => {},
    loadViewer,
    stepCache: new Map(),
    modelCache: opts.models ?? new ModelCache(),
  });
  tab.container = {} as HTMLElement;
  const leave = () => {
    state.tab = "details";
    tab.dispose();
  };
  const select = (p: Part) => {
    state.part = p;
    state.tab = "details";
    tab.partSelected();
  };
  const live = () => viewers.filter((v) => !v.disposed);
  return { state, tab, viewers, live, signals, getPartStep, loadViewer, readModel, leave, select };
}

describe("the 3D tab", () => {
  test("mounts the model, and a later visit mounts a fresh viewer from the cache", async () => {
    const p = panel();
    await p.tab.open();
    expect(p.state.tab).toBe("model");
    expect(p.live().map((v) => v.text)).toEqual(["STEP 1"]);
    expect([p.tab.loading, p.tab.error, p.tab.mounted]).toEqual([false, "", true]);

    p.leave();
    expect(p.live()).toEqual([]);
    await p.tab.open();
    expect(p.live().map((v) => v.text)).toEqual(["STEP 1"]);
    expect(p.viewers).toHaveLength(2);
    expect(p.getPartStep).toHaveBeenCalledTimes(1);
    expect(p.loadViewer).toHaveBeenCalledTimes(2);
  });

  test("a model shown before is mounted from its kept meshes, without a read, also after another part", async () => {
    const p = panel();
    await p.tab.open();
    p.leave();
    await p.tab.open();
    p.select(part(2));
    await p.tab.open();
    p.select(part(1));
    await p.tab.open();
    expect(p.viewers.map((v) => v.text)).toEqual(["STEP 1", "STEP 1", "STEP 2", "STEP 1"]);
    expect(p.readModel.mock.calls.map(([text]) => text)).toEqual(["STEP 1", "STEP 2"]);
  });

  test("a model let go of for the memory bound is read again", async () => {
    // Room for the meshes of one of these models ("STEP n": 6 numbers, for positions and normals, 48 bytes).
    const p = panel({ models: new ModelCache(60) });
    for (const lcsc of [1, 2, 1]) {
      p.select(part(lcsc));
      await p.tab.open();
    }
    expect(p.live().map((v) => v.text)).toEqual(["STEP 1"]);
    expect(p.readModel.mock.calls.map(([text]) => text)).toEqual(["STEP 1", "STEP 2", "STEP 1"]);
  });

  test("a part without a model shows the text, and the next visit asks no more", async () => {
    const p = panel({ step: async () => null });
    await p.tab.open();
    expect([p.tab.error, p.tab.loading, p.tab.mounted]).toEqual(["No 3D model available", false, false]);
    p.leave();
    await p.tab.open();
    expect(p.tab.error).toBe("No 3D model available");
    expect(p.getPartStep).toHaveBeenCalledTimes(1);
    expect(p.loadViewer).not.toHaveBeenCalled();
  });

  test("a failing command is not cached: the next visit asks again and can succeed", async () => {
    let calls = 0;
    const p = panel({ step: async () => (++calls === 1 ? Promise.reject("step fetch failed: HTTP 500") : "STEP ok") });
    await p.tab.open();
    expect([p.tab.error, p.tab.loading]).toEqual(["Could not render 3D model", false]);
    p.leave();
    await p.tab.open();
    expect(p.tab.error).toBe("");
    expect(p.live().map((v) => v.text)).toEqual(["STEP ok"]);
    expect(p.getPartStep).toHaveBeenCalledTimes(2);
  });

  test.each([
    { name: "the viewer module fails to load", fault: "load" },
    { name: "the mount fails (no geometry, no WebGL)", fault: "mount" },
  ])("$name: the failure text, nothing mounted", async ({ fault }) => {
    const p = panel({ mount: async () => Promise.reject(new Error("STEP parse produced no geometry")) });
    if (fault === "load") p.loadViewer.mockRejectedValueOnce(new Error("chunk failed"));
    await p.tab.open();
    expect([p.tab.error, p.tab.loading, p.tab.mounted]).toEqual(["Could not render 3D model", false, false]);
  });

  test.each([
    { name: "a Mouser part", selected: part(7, { source: "mouser" }) },
    { name: "a Digi-Key part", selected: part(7, { source: "digikey" }) },
    { name: "a part without a model", selected: part(7, { has_model: false }) },
    { name: "no part", selected: null },
  ])("$name: the tab becomes current, nothing is fetched", async ({ selected }) => {
    const p = panel();
    p.state.part = selected;
    await p.tab.open();
    expect(p.state.tab).toBe("model");
    expect(p.getPartStep).not.toHaveBeenCalled();
    expect(p.tab.loading).toBe(false);
  });

  test("without a container, or with a viewer already mounted, a click does nothing more", async () => {
    const p = panel();
    p.tab.container = null;
    await p.tab.open();
    expect([p.getPartStep.mock.calls.length, p.tab.loading]).toEqual([0, false]);
    p.tab.container = {} as HTMLElement;
    await p.tab.open();
    await p.tab.open();
    expect(p.viewers).toHaveLength(1);
    expect(p.getPartStep).toHaveBeenCalledTimes(1);
  });

  test("the spinner shows while the model loads", async () => {
    const answer = deferred<string | null>();
    const p = panel({ step: () => answer.promise });
    const opened = p.tab.open();
    await flush();
    expect(p.tab.loading).toBe(true);
    answer.resolve("STEP");
    await opened;
    expect(p.tab.loading).toBe(false);
  });
});

describe("loads that outlive the tab", () => {
  test("leaving while the command runs: nothing is mounted, the answer is still cached", async () => {
    const answer = deferred<string | null>();
    const p = panel({ step: () => answer.promise });
    const opened = p.tab.open();
    await flush();
    p.leave();
    expect(p.tab.loading).toBe(false);
    answer.resolve("STEP late");
    await opened;
    expect(p.viewers).toEqual([]);
    await p.tab.open();
    expect(p.getPartStep).toHaveBeenCalledTimes(1);
    expect(p.live().map((v) => v.text)).toEqual(["STEP late"]);
  });

  test("a read that finishes after the user has left is kept: the next visit mounts it without a read", async () => {
    const p = panel();
    const reading = deferred<void>();
    const read = p.readModel.getMockImplementation()!;
    p.readModel.mockImplementationOnce(async (text, signal) => (await reading.promise, read(text, signal)));
    const opened = p.tab.open();
    await flush();
    p.leave();
    reading.resolve();
    await opened;
    expect(p.viewers).toEqual([]);
    await p.tab.open();
    expect(p.live().map((v) => v.text)).toEqual(["STEP 1"]);
    expect(p.readModel).toHaveBeenCalledTimes(1);
  });

  test("leaving while the viewer mounts: the finished viewer is disposed at once", async () => {
    const mounting = deferred<void>();
    const p = panel({ mount: () => mounting.promise });
    const opened = p.tab.open();
    await flush();
    p.leave();
    mounting.resolve();
    await opened;
    expect(p.viewers).toHaveLength(1);
    expect(p.live()).toEqual([]);
    expect(p.tab.mounted).toBe(false);
  });

  test("leaving and coming back while the first load runs ends with one viewer", async () => {
    const answers = [deferred<string | null>(), deferred<string | null>()];
    let n = 0;
    const p = panel({ step: () => answers[n++].promise });
    const first = p.tab.open();
    await flush();
    p.leave();
    const second = p.tab.open();
    await flush();
    answers[1].resolve("STEP second");
    await second;
    expect(p.tab.loading).toBe(false);
    answers[0].resolve("STEP first");
    await first;
    expect(p.live().map((v) => v.text)).toEqual(["STEP second"]);
    expect(p.tab.loading).toBe(false);
  });

  test("switching from A to B while A loads shows B's model only, whatever answers first", async () => {
    const answers = new Map([[1, deferred<string | null>()], [2, deferred<string | null>()]]);
    const p = panel({ step: (q) => answers.get(q.lcsc)!.promise });
    const a = p.tab.open();
    await flush();
    p.select(part(2));
    const b = p.tab.open();
    await flush();
    expect(p.tab.loading).toBe(true);
    answers.get(1)!.resolve("STEP A");
    await a;
    expect(p.viewers).toEqual([]);
    expect(p.tab.loading).toBe(true);
    answers.get(2)!.resolve("STEP B");
    await b;
    expect(p.live().map((v) => v.text)).toEqual(["STEP B"]);
    expect([p.tab.loading, p.tab.error]).toEqual([false, ""]);
  });

  test("a stale failure sets no error text", async () => {
    const answers = [deferred<string | null>(), deferred<string | null>()];
    let n = 0;
    const p = panel({ step: () => answers[n++].promise });
    const first = p.tab.open();
    await flush();
    p.select(part(2));
    const second = p.tab.open();
    answers[0].reject("step fetch failed");
    await first;
    answers[1].resolve("STEP B");
    await second;
    expect(p.tab.error).toBe("");
    expect(p.live().map((v) => v.text)).toEqual(["STEP B"]);
  });

  test("selecting a part disposes the viewer and clears the error text", async () => {
    const p = panel({ step: async (q) => (q.lcsc === 1 ? null : "STEP 2") });
    await p.tab.open();
    expect(p.tab.error).toBe("No 3D model available");
    p.select(part(2));
    expect(p.tab.error).toBe("");
    await p.tab.open();
    expect(p.live()).toHaveLength(1);
    p.select(part(3));
    expect(p.live()).toEqual([]);
  });

  test.each([
    ["leaving the tab", (p: ReturnType<typeof panel>) => p.leave()],
    ["selecting another part", (p: ReturnType<typeof panel>) => p.select(part(2))],
    ["a newer load of the tab", (p: ReturnType<typeof panel>) => void p.tab.open()],
  ])("%s aborts the model's read; a finished load's signal stays quiet", async (_, interrupt) => {
    const mounting = deferred<void>();
    const p = panel({ mount: (text) => (text === "STEP 1" && !p.signals.get(text)?.aborted ? mounting.promise : Promise.resolve()) });
    const load = p.tab.open();
    await flush();
    const reading = p.signals.get("STEP 1")!;
    expect(reading.aborted).toBe(false);
    interrupt(p);
    expect(reading.aborted).toBe(true);
    mounting.resolve();
    await load;
    await flush();

    const q = panel();
    await q.tab.open();
    q.leave();
    expect(q.signals.get("STEP 1")!.aborted).toBe(false);
  });
});
