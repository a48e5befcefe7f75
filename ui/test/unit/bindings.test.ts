import { describe, expect, test } from "vitest";
import { makeBindings, type HostBridge } from "../../src/lib/api/bindings.ts";
import { BINDING_CALLS } from "./bindingCalls.ts";

interface Sent {
  kind: "invoke" | "plugin";
  name: string;
  args: Record<string, unknown>;
}

/** A bridge that records each call and answers from a script. */
function recordingHost(answer: (s: Sent) => unknown = () => null) {
  const sent: Sent[] = [];
  const listeners = new Map<string, (p: unknown) => void>();
  const host: HostBridge = {
    invoke: async (name, args) => {
      const s: Sent = { kind: "invoke", name, args };
      sent.push(s);
      return answer(s);
    },
    plugin: async (name, args) => {
      const s: Sent = { kind: "plugin", name, args };
      sent.push(s);
      return answer(s);
    },
    listen: (event, handler) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
  };
  return { host, sent, listeners };
}

describe("command bindings send every key", () => {
  test.each(BINDING_CALLS)("$name", async ({ call, cmd, args }) => {
    const { host, sent } = recordingHost();
    await call(makeBindings(host));
    expect(sent).toEqual([{ kind: "invoke", name: cmd, args }]);
  });

  test("a rejection is passed on unchanged", async () => {
    const host = recordingHost().host;
    host.invoke = () => Promise.reject("invalid args `dir` for command `validate_kicad_project`: x");
    await expect(makeBindings(host).validateKicadProject("/x")).rejects.toBe(
      "invalid args `dir` for command `validate_kicad_project`: x",
    );
  });
});

describe("plugins and events", () => {
  test("folder dialog options; anything but a text is a cancel", async () => {
    for (const [answer, want] of [["/proj", "/proj"], [null, null], [["/a"], null]] as const) {
      const { host, sent } = recordingHost(() => answer);
      expect(await makeBindings(host).openProjectFolderDialog()).toBe(want);
      expect(sent[0]).toEqual({
        kind: "plugin",
        name: "dialog.open",
        args: { directory: true, multiple: false, title: "Select KiCad Project Directory" },
      });
    }
  });

  test("progress subscription resolves to an unlisten function", async () => {
    const { host, listeners } = recordingHost();
    const got: unknown[] = [];
    const unlisten = await makeBindings(host).onDownloadProgress((p) => got.push(p));
    listeners.get("download-progress")!({ key: "k", phase: "downloading", downloaded: 1, total: 2 });
    expect(got).toHaveLength(1);
    unlisten();
    expect(listeners.has("download-progress")).toBe(false);
  });

  test.each([
    { name: "offered", answer: () => ({ version: "0.4.0", body: "notes" }), info: { available: true, version: "0.4.0", body: "notes" } },
    { name: "offered without notes", answer: () => ({ version: "0.4.0" }), info: { available: true, version: "0.4.0", body: null } },
    { name: "nothing offered", answer: () => null, info: { available: false, version: null, body: null } },
    {
      name: "refused",
      answer: () => Promise.reject("updater not available"),
      info: { available: false, version: null, body: null },
    },
  ])("checkAppUpdate: $name", async ({ answer, info }) => {
    expect(await makeBindings(recordingHost(answer).host).checkAppUpdate()).toEqual(info);
  });

  test.each([
    {
      name: "with a length",
      events: [{ event: "Started", data: { contentLength: 30 } }, { event: "Progress", data: { chunkLength: 10 } },
        { event: "Progress", data: { chunkLength: 20 } }, { event: "Finished", data: {} }],
      calls: [[0, 30], [10, undefined], [30, undefined]],
    },
    {
      name: "without a length",
      events: [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 5 } }, { event: "Finished" }],
      calls: [[0, undefined], [5, undefined]],
    },
  ])("installAppUpdate $name: progress, then restart", async ({ events, calls }) => {
    const rec = recordingHost((s) => {
      if (s.name === "updater.check") return { version: "0.4.0" };
      if (s.name === "updater.install") for (const e of events) rec.listeners.get("update-progress")!(e);
      return null;
    });
    const got: Array<[number, number | undefined]> = [];
    await makeBindings(rec.host).installAppUpdate((r, t) => got.push([r, t]));
    expect(got).toEqual(calls);
    expect(rec.sent.map((s) => s.name)).toEqual(["updater.check", "updater.install", "process.relaunch"]);
    expect(rec.listeners.has("update-progress")).toBe(false);
  });

  test("installAppUpdate with nothing offered any more rejects, neither reporting nor restarting", async () => {
    const rec = recordingHost(() => null);
    let calls = 0;
    await expect(makeBindings(rec.host).installAppUpdate(() => calls++)).rejects.toBe("no update is available any more");
    expect(calls).toBe(0);
    expect(rec.sent.map((s) => s.name)).toEqual(["updater.check"]);
  });
});
