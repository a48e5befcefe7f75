// The bindings against the back end's command table (the page's generated
// copy, which commandTable.test.ts holds to the build's): every binding sends
// exactly the keys of its command's row, each of its row's kind, and every
// command is bound unless the page has no use for it.
import { describe, expect, test } from "vitest";
import { makeBindings, type HostBridge } from "../../src/lib/api/bindings.ts";
import { COMMAND_TABLE } from "../../src/lib/api/commandTable.ts";
import { BINDING_CALLS } from "./bindingCalls.ts";

interface ArgRow {
  key: string;
  kind: string;
  optional: boolean;
}
interface Contract {
  commands: readonly { name: string; run: string; args: readonly ArgRow[] }[];
  plugins: readonly { name: string; args: readonly ArgRow[] }[];
}

const contract: Contract = COMMAND_TABLE;

// Commands the page never calls.
const UNBOUND = new Set(["get_part", "list_kicad_projects", "auth_token"]);

const isKind: Record<string, (v: unknown) => boolean> = {
  text: (v) => typeof v === "string",
  "optional text": (v) => v === null || typeof v === "string",
  integer: (v) => Number.isInteger(v),
  "optional integer": (v) => v === null || Number.isInteger(v),
  boolean: (v) => typeof v === "boolean",
  word: (v) => typeof v === "string",
  "optional word": (v) => v === null || typeof v === "string",
  "filter list": (v) => v === null || Array.isArray(v),
  configuration: (v) => typeof v === "object" && v !== null && !Array.isArray(v),
};

interface Sent {
  kind: "invoke" | "plugin";
  name: string;
  args: Record<string, unknown>;
}

/** Runs every binding once with sample arguments; returns what reached the bridge. */
async function sendEverything(): Promise<Sent[]> {
  const sent: Sent[] = [];
  const host: HostBridge = {
    invoke: async (name, args) => (sent.push({ kind: "invoke", name, args }), null),
    plugin: async (name, args) => (sent.push({ kind: "plugin", name, args }), name === "dialog.open" ? "/p" : null),
    listen: () => () => {},
  };
  const b = makeBindings(host);
  for (const { call } of BINDING_CALLS) await call(b).catch(() => undefined);
  return sent;
}

const sent = await sendEverything();

describe("bindings follow the back end's command table", () => {
  const rows = new Map(contract.commands.map((c) => [c.name, c]));

  test.each(sent.filter((s) => s.kind === "invoke").map((s, i) => ({ ...s, i })))(
    "$name (call $i) sends its row's keys and kinds",
    ({ name, args }) => {
      const row = rows.get(name);
      expect(row, `${name} is no command of the table`).toBeDefined();
      expect(Object.keys(args).sort()).toEqual(row!.args.map((a) => a.key).sort());
      for (const arg of row!.args) expect(isKind[arg.kind](args[arg.key]), `${name}.${arg.key} as ${arg.kind}`).toBe(true);
    },
  );

  test("every command is bound, or named as one the page never calls", () => {
    const bound = new Set(sent.filter((s) => s.kind === "invoke").map((s) => s.name));
    const missing = contract.commands.map((c) => c.name).filter((n) => !bound.has(n) && !UNBOUND.has(n));
    expect(missing).toEqual([]);
    for (const name of UNBOUND) expect(rows.has(name)).toBe(true);
  });
});

describe("plugin calls are rows of the table", () => {
  test("each plugin the bindings call is listed", async () => {
    const sent: string[] = [];
    const host: HostBridge = {
      invoke: async () => null,
      plugin: async (name) => (sent.push(name), null),
      listen: () => () => {},
    };
    const b = makeBindings(host);
    await b.openUrl("https://example.com");
    await b.relaunch();
    const listed = new Set(contract.plugins.map((p) => p.name));
    for (const name of sent) expect(listed.has(name), name).toBe(true);
  });
});
