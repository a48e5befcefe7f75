// Development and test builds only: a stand-in for the detail panel that hosts
// the 3D tab, so the tab and the viewer can be driven in a browser and in the
// real window. The part comes from the query (?lcsc=2040&source=jlc&has_model=1)
// or from window.__modelTabHost.select(part); tests also reach the viewer
// module itself through window.__modelTabHost.viewer().

import "../src/app.css";
import { mount } from "svelte";
import { hostBridge, makeBindings } from "../src/lib/api/bindings.ts";
import type { Part } from "../src/lib/api/types.ts";
import ModelTabHost from "./ModelTabHost.svelte";
import { HostState } from "./hostState.svelte.ts";

const query = new URLSearchParams(location.search);
const initial: Partial<Part> | null = query.has("lcsc")
  ? { lcsc: Number(query.get("lcsc")), source: query.get("source") ?? "jlc", has_model: query.get("has_model") !== "0" }
  : null;

const state = new HostState(makeBindings(hostBridge()), initial as Part | null);
mount(ModelTabHost, { target: document.getElementById("app")!, props: { state } });

declare global {
  interface Window {
    __modelTabHost?: unknown;
  }
}
window.__modelTabHost = {
  state,
  select: (part: Partial<Part>) => state.select({ source: "jlc", has_model: true, ...part } as Part),
  viewer: () => import("../src/lib/model3d/stepViewer.ts"),
};
