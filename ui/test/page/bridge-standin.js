// Stand-in for the host's bridge script with the same protocol, used only
// when app/lib/bridge/bridge.js is not in the tree.
(() => {
  if (window.__quillmar) return;
  const listeners = new Map();
  const post = (body) => {
    const t = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillmar;
    if (!t) return Promise.reject("the back end is not available");
    return Promise.resolve(t.postMessage(body)).then((r) => {
      const e = typeof r === "string" ? JSON.parse(r) : r;
      if (e && e.ok === true) return e.value ?? null;
      throw e && typeof e.error === "string" ? e.error : "malformed reply from the back end";
    });
  };
  window.__quillmar = Object.freeze({
    invoke: (cmd, args) => post({ kind: "invoke", cmd, args: args ?? {} }),
    plugin: (name, args) => post({ kind: "plugin", name, args: args ?? {} }),
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = (p) => handler(p);
      set.add(entry);
      return () => set.delete(entry);
    },
  });
  window.__quillmar_event = (name, payload) => {
    const value = typeof payload === "string" ? JSON.parse(payload) : payload;
    for (const h of [...(listeners.get(name) ?? [])]) {
      try { h(value); } catch (e) { console.error(e); }
    }
  };
})();
