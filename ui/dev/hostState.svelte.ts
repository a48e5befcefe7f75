// The stand-in panel's state: the selected part and the current tab, lent to
// the 3D tab's logic as its host.

import type { Bindings } from "../src/lib/api/bindings.ts";
import type { Part } from "../src/lib/api/types.ts";
import { ModelTab } from "../src/lib/model3d/modelTab.svelte.ts";

export class HostState {
  part = $state.raw<Part | null>(null);
  tab = $state<"details" | "model">("details");
  readonly model: ModelTab;

  constructor(bindings: Bindings, part: Part | null) {
    this.part = part;
    this.model = new ModelTab({
      showModelTab: () => (this.tab = "model"),
      modelTabShown: () => this.tab === "model",
      selectedPart: () => this.part,
      getPartStep: (p) => bindings.getPartStep(p),
    });
  }

  select(part: Part): void {
    this.part = part;
    this.tab = "details";
    this.model.partSelected();
  }

  showDetails(): void {
    this.tab = "details";
    this.model.dispose();
  }
}
