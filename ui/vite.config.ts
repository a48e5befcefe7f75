import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";

// Pages: the application's index.html, and under dev/ the test host of the 3D
// tab, whose files the release build's page embedding leaves out.
const DEV_ENTRIES = new Set(["model-tab"]);

export default defineConfig({
  plugins: [svelte()],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    // The 3D viewer's chunk (three.js, its controls and the STEP reader's
    // glue) is large by nature and loaded only when the 3D tab first opens.
    chunkSizeWarningLimit: 700,
    rollupOptions: {
      input: { index: "index.html", "model-tab": "dev/model-tab.html" },
      output: {
        entryFileNames: (chunk) => (DEV_ENTRIES.has(chunk.name) ? "dev/[name]-[hash].js" : "assets/[name]-[hash].js"),
      },
    },
  },
  // The STEP reader's worker (model3d/stepWorker.ts) is a module worker of
  // its own file under assets/, beside the page's chunks.
  worker: { format: "es" },
  test: {
    include: ["src/**/*.test.ts", "test/unit/**/*.test.ts"],
    environment: "node",
  },
});
