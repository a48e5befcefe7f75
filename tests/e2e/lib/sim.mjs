// The local parts API simulator and the sample library generator, for the
// end-to-end tests. BUILD (see app.mjs) holds parts-api-sim and gen-library.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { gunzipSync } from "node:zlib";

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

/**
 * The loopback port of the build's parts API address (QM_API_BASE in BUILD's
 * CMakeCache.txt) as { port }, or { reason } when the build has none: the
 * window talks to that address only, so a test driving it starts the
 * simulator there.
 */
export function buildApiPort() {
  const cache = path.join(BUILD, "CMakeCache.txt");
  if (!fs.existsSync(cache)) return { reason: `no ${cache}` };
  const base = fs.readFileSync(cache, "utf8").match(/^QM_API_BASE:STRING=(.*)$/m)?.[1] ?? "";
  const m = base.match(/^http:\/\/127\.0\.0\.1:(\d+)$/);
  if (!m) return { reason: `the build's QM_API_BASE is "${base}", not http://127.0.0.1:<port>; configure a test build with -DQM_API_BASE=http://127.0.0.1:18561 (the development default)` };
  return { port: Number(m[1]) };
}

/** The simulator's STEP text of a part (its answer is gzip data), or null when it has none. */
export async function fetchStep(base, lcsc) {
  const response = await fetch(`${base}/step/${lcsc}`);
  if (response.status === 404) return null;
  if (!response.ok) throw new Error(`GET /step/${lcsc}: HTTP ${response.status}`);
  const body = Buffer.from(await response.arrayBuffer());
  return (body[0] === 0x1f && body[1] === 0x8b ? gunzipSync(body) : body).toString("utf8");
}

/** Whether something already listens on the loopback port. */
export function portInUse(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });
}

/** The first missing file among `files`, as a skip reason, or null. */
export function missing(...files) {
  for (const file of files) if (!fs.existsSync(file)) return `missing ${file}`;
  return null;
}
