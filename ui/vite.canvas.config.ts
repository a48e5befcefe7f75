import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

// The canvas library's page script, dist/quillmar-canvas.js: one classic
// script, loaded deferred before the page's modules, that defines the
// qm-part-preview element. Built after the page into the same folder.
export default defineConfig({
  build: {
    outDir: "dist",
    emptyOutDir: false,
    sourcemap: true,
    lib: {
      entry: fileURLToPath(new URL("../canvas/src/v2/embed/quillmar-canvas.ts", import.meta.url)),
      formats: ["iife"],
      name: "QuillmarCanvas",
      fileName: () => "quillmar-canvas.js",
    },
  },
});
