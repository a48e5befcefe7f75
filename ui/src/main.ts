// Entry of the page: the style sheet, the bindings over the host's bridge, and `App`.
import "./app.css";
import { mount } from "svelte";
import App from "./App.svelte";
import { hostBridge, makeBindings } from "./lib/api/bindings.ts";
import { PageState } from "./lib/app/pageState.svelte.ts";

const page = new PageState(makeBindings(hostBridge()));
const app = mount(App, { target: document.getElementById("app")!, props: { page } });

export default app;
