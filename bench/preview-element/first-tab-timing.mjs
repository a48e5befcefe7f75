// The in-page timer the first-tab benchmarks share (first-tab.mjs in the
// window, first-tab-chromium.mjs in chromium): clicks the Footprint tab and
// resolves with the milliseconds from the click to each phase of its
// picture, or with { error } when the element shows a message.

/** Runs in the page; needs nothing from outside, so it can be sent as its source text. */
export function openFootprintTab() {
  return new Promise((done) => {
    const t0 = performance.now();
    const at = {};
    const mark = (name) => { if (at[name] === undefined) at[name] = performance.now() - t0; };
    [...document.querySelectorAll(".tab-btn")].find((b) => b.textContent.trim() === "Footprint").click();
    const poll = () => {
      const el = document.querySelector('qm-part-preview[kind="fp"]');
      if (!el) return setTimeout(poll, 1);
      mark("element");
      const root = el.shadowRoot;
      const message = root.querySelector(".box > .msg");
      if (message) return done({ error: message.textContent });
      const canvas = root.querySelector(".box > canvas");
      if (!canvas || root.querySelector(".hint").style.visibility !== "visible") return setTimeout(poll, 1);
      mark("drawn");
      at.size = `${canvas.width} x ${canvas.height}`;
      canvas.getContext("2d").getImageData(0, 0, 1, 1);
      mark("read");
      requestAnimationFrame(() => { mark("shown"); done(at); });
    };
    poll();
  });
}

/**
 * Runs in the page, given the query: types it into the search field and
 * resolves with the milliseconds from the input to the first result rows in
 * the page ("rows") and to the next animation frame after them ("shown");
 * the search's debounce is part of both.
 */
export function searchFirstRows(query) {
  return new Promise((done) => {
    const input = document.querySelector(".search-input");
    const t0 = performance.now();
    input.value = query;
    input.dispatchEvent(new Event("input", { bubbles: true }));
    const poll = () => {
      if (!document.querySelector(".part-row")) return setTimeout(poll, 1);
      const rows = performance.now() - t0;
      requestAnimationFrame(() => done({ rows, shown: performance.now() - t0 }));
    };
    poll();
  });
}

/**
 * Runs in the page, given the query and the pause between keys (ms): types
 * the query into the search field one character at a time, as a person
 * does, and resolves with the milliseconds from the last key to the first
 * result rows in the page ("rows") and to the next animation frame after
 * them ("shown"), and with the longest any key came after it was due
 * ("keyLate": how long the page kept the typist waiting).
 */
export function typeFirstRows(query, keyMs) {
  return new Promise((done) => {
    const input = document.querySelector(".search-input");
    let keyLate = 0;
    let t0 = 0;
    const key = (i, due) => {
      const now = performance.now();
      keyLate = Math.max(keyLate, now - due);
      input.value = query.slice(0, i + 1);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      if (i + 1 < query.length) return setTimeout(() => key(i + 1, now + keyMs), keyMs);
      t0 = now;
      poll();
    };
    const poll = () => {
      if (!document.querySelector(".part-row")) return setTimeout(poll, 1);
      const rows = performance.now() - t0;
      requestAnimationFrame(() => done({ rows, shown: performance.now() - t0, keyLate }));
    };
    key(0, performance.now());
  });
}
