// The page's copy of the back end's command table (src/lib/api/commandTable.ts)
// is the module the back end's build writes (build/command-table.ts, or
// $BUILD/command-table.ts) and holds the same table as its JSON form: a
// command row changed without copying the module over fails here.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";
import { COMMAND_TABLE } from "../../src/lib/api/commandTable.ts";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const build = process.env.BUILD ?? join(root, "build");
const checkedIn = join(root, "ui", "src", "lib", "api", "commandTable.ts");

describe("the page's command table", () => {
  test("is the module the build wrote", () => {
    expect(readFileSync(checkedIn, "utf8"), `copy ${join(build, "command-table.ts")} over ${checkedIn}`).toBe(
      readFileSync(join(build, "command-table.ts"), "utf8"),
    );
  });

  test("holds the table of the build's JSON", () => {
    expect(COMMAND_TABLE).toEqual(JSON.parse(readFileSync(join(build, "command-table.json"), "utf8")));
  });
});
