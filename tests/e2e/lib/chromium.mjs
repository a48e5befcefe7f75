// Debian's headless chromium for canvas tests and benchmarks, and a page
// script bundled from TypeScript sources with vite (one IIFE text).
import { chromium } from "playwright-core";
import { build } from "vite";

export function launchChromium() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

/** The entry module and everything it imports as one classic script. */
export async function bundleScript(root, entry) {
  const out = await build({
    root,
    logLevel: "silent",
    configFile: false,
    build: { write: false, minify: false, lib: { entry, formats: ["iife"], name: "bundle" } },
  });
  return (Array.isArray(out) ? out[0] : out).output[0].code;
}
