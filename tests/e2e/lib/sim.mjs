// The local parts API simulator and the sample library generator, for the
// end-to-end tests. BUILD (see app.mjs) holds parts-api-sim and gen-library.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { BUILD, waitFor } from "./app.mjs";

export const SIM = path.join(BUILD, "parts-api-sim");
export const GEN = path.join(BUILD, "gen-library");

/** Writes a generated library of `parts` parts to `file`. */
export function generateLibrary(file, { parts, seed = 1, variant = null } = {}) {
  const args = ["--parts", String(parts), "--seed", String(seed)];
  if (variant) args.push("--variant", variant);
  args.push(file);
  const gen = spawn(GEN, args, { stdio: ["ignore", "ignore", "inherit"] });
  return new Promise((resolve, reject) =>
    gen.on("exit", (code) => (code === 0 ? resolve(file) : reject(new Error(`gen-library exited ${code}`)))),
  );
}

/**
 * Starts the simulator serving every *.sqlite3 in `libraries` on `port`
 * (0: any free port) and waits for its first line. Answers its base URL, its
 * request log so far and a stop function.
 */
export async function startSim(libraries, port = 0, extraArgs = []) {
  const child = spawn(SIM, ["--port", String(port), "--libraries", libraries, ...extraArgs], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stdout = "";
  let requests = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (requests += d));
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const line = await waitFor(() => stdout.match(/^listening on 127\.0\.0\.1:(\d+)\n/), {
    what: "the simulator to listen",
  });
  return {
    base: `http://127.0.0.1:${line[1]}`,
    requests: () => requests.split("\n").filter(Boolean),
    async stop() {
      child.kill("SIGTERM");
      await exited;
    },
  };
}

/** The first missing file among `files`, as a skip reason, or null. */
export function missing(...files) {
  for (const file of files) if (!fs.existsSync(file)) return `missing ${file}`;
  return null;
}
