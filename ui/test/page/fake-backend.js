// A scripted back end for the built page in a browser without the host: it
// stands where the host's message handler stands
// (window.webkit.messageHandlers.quillmar), under the real bridge script.
//
// It checks every command's argument keys and kinds against the dispatcher's
// command table (a missing key or a wrong kind rejects with the back end's own
// message and is recorded as a violation), records every call, answers from a
// small in-memory catalog of two libraries whose rows partly repeat, and can
// fail, hold or delay any command. Tests drive it through window.__fake.
(() => {
  "use strict";

  // The back end's command table as the build wrote it (build/command-table.json,
  // put in place by the harness): each command's arguments in reading order
  // with their kinds, the configuration keys and the argument-error texts.
  const CONTRACT = window.__commandTable;
  if (!CONTRACT) throw new Error("fake back end: no command table (window.__commandTable)");
  const TABLE = Object.fromEntries(CONTRACT.commands.map((c) => [c.name, c.args]));
  const CONFIG_KEYS = CONTRACT.config_keys;
  const MESSAGES = CONTRACT.messages;
  const fill = (template, values) => template.replace(/\{(\w+)\}/g, (m, k) => (k in values ? String(values[k]) : m));

  const found = (v) =>
    v === null ? "null" : typeof v === "boolean" ? `boolean \`${v}\`` : typeof v === "number"
      ? (Number.isInteger(v) ? `integer \`${v}\`` : `floating point \`${v}\``)
      : typeof v === "string" ? `string "${v}"` : Array.isArray(v) ? "sequence" : "map";

  /** The reason a value is not of its argument's kind, or null when it is. */
  function kindError(arg, v) {
    const wrong = (x) => fill(MESSAGES.invalid_type, { found: found(x), expected: arg.expected });
    if (v === null && arg.optional) return null;
    switch (arg.kind) {
      case "text":
      case "optional text":
      case "word":
      case "optional word": return typeof v === "string" ? null : wrong(v);
      case "integer":
      case "optional integer": return Number.isInteger(v) ? null : wrong(v);
      case "boolean": return typeof v === "boolean" ? null : wrong(v);
      case "filter list": {
        if (!Array.isArray(v)) return wrong(v);
        for (const f of v) {
          if (!f || typeof f !== "object" || Array.isArray(f))
            return fill(MESSAGES.invalid_type, { found: found(f), expected: "struct SpecFilter" });
          if (typeof f.key !== "string") return "missing field `key`";
          if ("values" in f && !(Array.isArray(f.values) && f.values.every((x) => typeof x === "string")))
            return "invalid type for `values`";
          for (const b of ["min", "max"]) if (b in f && f[b] !== null && typeof f[b] !== "number") return `invalid type for \`${b}\``;
        }
        return null;
      }
      case "configuration": {
        if (!v || typeof v !== "object" || Array.isArray(v)) return wrong(v);
        const missing = CONFIG_KEYS.filter((k) => !(k in v));
        return missing.length ? `config lacks ${missing.join(", ")}` : null;
      }
    }
    return "unknown kind";
  }

  /** Checks one call; returns the back end's rejection text, or null. Records violations. */
  function checkArgs(cmd, args) {
    const spec = TABLE[cmd];
    if (!spec) return fill(MESSAGES.command_not_found, { command: cmd });
    const isObject = args && typeof args === "object" && !Array.isArray(args);
    const problems = [];
    let rejection = null;
    const reject = (key, reason) => fill(MESSAGES.invalid_args, { key, command: cmd, reason });
    for (const arg of spec) {
      const { key } = arg;
      if (!isObject || !(key in args)) {
        // The page must send optional keys too (as null); the real reader would accept it.
        problems.push(`missing key ${key}`);
        if (!arg.optional && !rejection) rejection = reject(key, fill(MESSAGES.missing_key, { command: cmd, key }));
        continue;
      }
      const err = kindError(arg, args[key]);
      if (err) {
        problems.push(`${key}: ${err}`);
        if (!rejection) rejection = reject(key, err);
      }
    }
    if (isObject) for (const k of Object.keys(args)) if (!spec.some((arg) => arg.key === k)) problems.push(`unknown key ${k}`);
    if (problems.length) fake.violations.push({ cmd, args, problems });
    return rejection;
  }

  // ---- data ----------------------------------------------------------------

  const CAPS = ["100nF", "10nF", "1uF", "4.7uF", "22pF"];
  const VOLTS = [6.3, 16, 25, 50, 100];
  const PKGS = ["0402", "0603", "0805", "1206"];
  const MAKERS = ["Samsung Electro-Mechanics", "Yageo", "Murata Electronics", "TDK", "Walsin Tech Corp"];

  function part(lcsc, over) {
    return Object.assign({
      lcsc, category: "Capacitors", subcategory: "Multilayer Ceramic Capacitors MLCC - SMD/SMT",
      mfr: `CL05B${lcsc}KB5NNNC`, package: PKGS[lcsc % 4], joints: 2, manufacturer: MAKERS[lcsc % 5],
      description: "", datasheet: "", stock: 1000 + ((lcsc * 7919) % 500000), unit_price: ((lcsc % 97) + 1) / 10000,
      basic: lcsc % 3 === 0, preferred: lcsc % 5 === 0, has_cad: lcsc % 2 === 0, has_model: false, source: "jlc",
      source_pn: `C${lcsc}`, specs: {},
    }, over);
  }

  function buildLibraries() {
    const a = [];
    // 150 ceramic capacitors of 100nF (a full page and a short second one), then the rest.
    for (let i = 0; i < 150; i++) {
      const lcsc = 1000 + i;
      const v = VOLTS[i % 5];
      a.push(part(lcsc, { description: `100nF ${v}V X7R ±10% ${PKGS[lcsc % 4]} Multilayer Ceramic Capacitor`,
        specs: { Capacitance: "100nF", Voltage: v } }));
    }
    for (let i = 0; i < 60; i++) {
      const lcsc = 2000 + i;
      const c = CAPS[1 + (i % 4)];
      a.push(part(lcsc, { description: `${c} 50V C0G ${PKGS[lcsc % 4]} Multilayer Ceramic Capacitor`,
        specs: { Capacitance: c, Voltage: 50 } }));
    }
    for (let i = 0; i < 40; i++) {
      const lcsc = 3000 + i;
      a.push(part(lcsc, { category: "Resistors", subcategory: i % 2 ? "Chip Resistor - Surface Mount" : "Resistor Networks & Arrays",
        mfr: `RC0402FR-07${i}KL`, description: `${i}kΩ ±1% 62.5mW Thick Film Resistor`, specs: { Resistance: `${i}k` } }));
    }
    for (let i = 0; i < 6; i++) {
      a.push(part(4000 + i, { category: "", subcategory: "Unsorted", mfr: `MISC-${i}`, description: "Miscellaneous part" }));
    }
    a.push(part(4100, { mfr: "", manufacturer: "Nameless Maker", description:
      "A very long description of a part that goes on and on to show that long texts end in an ellipsis instead of wrapping onto a second line",
      subcategory: "Multilayer Ceramic Capacitors MLCC - SMD/SMT", specs: { Capacitance: "100nF", Voltage: 16 } }));
    // The second library repeats a few parts of the first and adds its own.
    const b = [];
    for (let i = 0; i < 5; i++) b.push({ ...a[i] });
    for (let i = 0; i < 20; i++) {
      b.push(part(5000 + i, { category: "Diodes", subcategory: "Zener Diodes", mfr: `BZT52C${i}V`, description: `Zener ${i}V 500mW SOD-123`,
        package: "SOD-123", source: "mouser", source_pn: `MOU-${5000 + i}` }));
    }
    // Rows found in both libraries for the first-page repeat test.
    for (const lib of [a, b]) for (let i = 0; i < 3; i++) lib.push(part(6000 + i, { description: `DUPTEST part ${i}`, mfr: `DUP-${i}` }));
    return { "qm-catalog": a, "qm-extra": b };
  }

  const defaultConfig = () => ({
    kicad_path: null, kicad_version: null, installed_libraries: ["qm-catalog", "qm-extra"], recent_projects: [],
    auto_update_app: false, auto_update_db: false, library_versions: {}, installed_db: {}, import_link_mouser: true,
    import_link_digikey: true, import_field_lcsc: true,
  });

  const lib = (key, name, extra = {}) => Object.assign({
    key, name, description: `${name}: parts with stock and prices`, size_mb: 12.4, parts_total: 123456,
    installed: false, updated_at: "2026-11-30", version: "1", update_available: false, compatible: true,
  }, extra);

  const defaultCatalog = () => ({
    libraries: [lib("qm-basic", "Basic Parts", { size_mb: 3.2, parts_total: 1890 }),
      lib("qm-catalog", "Full Catalog", { size_mb: 812.6 }), lib("qm-extra", "Distributor Extras", { parts_total: null })],
    update_required: false, min_client_version: null,
  });

  // A part detail with nothing in it; fake.details entries override members.
  const EMPTY_DETAIL = {
    price: [], attributes: {}, symbol_ndjson: null, footprint_qmfp: null, model_title: null, model_transform: null,
    designator: null, has_model: false, detail_url: null, offers: [],
  };

  // ---- queries ---------------------------------------------------------------

  const matches = (p, q) => {
    if (!q) return true;
    const hay = `${p.mfr} ${p.description} ${p.package} ${p.manufacturer} ${p.source_pn}`.toLowerCase();
    return q.toLowerCase().split(/\s+/).filter(Boolean).every((t) => hay.includes(t));
  };
  function specOk(p, filters) {
    for (const f of filters || []) {
      const key = f.key.trim();
      if (!key) continue;
      const v = p.specs[key];
      const values = (f.values || []).filter((x) => x !== "");
      if (values.length) { if (!values.includes(String(v))) return false; continue; }
      if (f.min == null && f.max == null) continue;
      if (typeof v !== "number") return false;
      if (f.min != null && v < f.min) return false;
      if (f.max != null && v > f.max) return false;
    }
    return true;
  }
  function filtered(rows, a, omit = "") {
    const q = (a.query || "").trim();
    return rows.filter((p) => p.stock >= (a.minStock ?? 0) && matches(p, q)
      && (omit === "manufacturer" || !a.manufacturer || p.manufacturer === a.manufacturer)
      && (omit === "category" || !a.category || p.category === a.category)
      && (omit === "category" || !a.subcategory || p.subcategory === a.subcategory)
      && (omit === "package" || !a.package || p.package === a.package)
      && specOk(p, a.specFilters));
  }
  const SORTS = {
    stock_desc: (x, y) => y.stock - x.stock, stock_asc: (x, y) => x.stock - y.stock,
    price_asc: (x, y) => x.unit_price - y.unit_price, price_desc: (x, y) => y.unit_price - x.unit_price,
    lcsc_asc: (x, y) => x.lcsc - y.lcsc, mpn_asc: (x, y) => (x.mfr < y.mfr ? -1 : x.mfr > y.mfr ? 1 : 0),
  };
  const strip = ({ specs, ...rest }) => rest;
  const installedLibs = () => fake.config.installed_libraries.filter((k) => fake.libraries[k]).map((k) => fake.libraries[k]);

  function countBy(rows, keyOf) {
    const m = new Map();
    for (const p of rows) { const k = keyOf(p); if (k != null) m.set(k, (m.get(k) || 0) + 1); }
    return m;
  }

  const HANDLERS = {
    get_app_config: () => structuredClone(fake.config),
    save_app_config: (a) => { fake.config = structuredClone(a.config); return null; },
    add_recent_project: (a) => { fake.config.recent_projects = [a.dir, ...fake.config.recent_projects.filter((d) => d !== a.dir)].slice(0, 10); return null; },
    frontend_log: (a) => { fake.logs.push({ level: a.level, message: a.message }); return null; },
    open_log_dir: () => null,
    get_debug_bundle: () => "Quillmar Parts 0.3.0\n",
    detect_kicad: () => fake.kicad,
    auth_session: () => structuredClone(fake.sessionUser),
    auth_sign_in: () => structuredClone(fake.signInUser),
    auth_sign_out: () => null,
    get_available_libraries: () => {
      const c = structuredClone(fake.catalog);
      for (const l of c.libraries) l.installed = fake.config.installed_libraries.includes(l.key);
      return c;
    },
    download_library: (a) => {
      if (!fake.config.installed_libraries.includes(a.key)) fake.config.installed_libraries.push(a.key);
      if (!fake.libraries[a.key]) fake.libraries[a.key] = fake.libraries["qm-catalog"] || [];
      return null;
    },
    delete_library: (a) => { fake.config.installed_libraries = fake.config.installed_libraries.filter((k) => k !== a.key); return null; },
    get_library_status: (a) => {
      const scripted = fake.libraryStatus[a.key];
      if (typeof scripted === "string") throw scripted;
      return scripted ?? { key: a.key, installed: fake.config.installed_libraries.includes(a.key), size_mb: 12, path: `/data/${a.key}.sqlite3` };
    },
    search_parts: (a) => {
      if (!(a.query || "").trim() && !a.manufacturer && !a.category && !a.subcategory && !a.package && !(a.specFilters || []).length) return [];
      const limit = Math.min(500, Math.max(1, a.limit ?? 50));
      const offset = Math.max(0, a.offset ?? 0);
      const sort = SORTS[a.sort] || SORTS.stock_desc;
      // Each library sorted on its own, joined library after library; the page pages over the join.
      const all = installedLibs().flatMap((rows) => filtered(rows, a).sort(sort));
      return all.slice(offset, offset + limit).map(strip);
    },
    get_categories: (a) => installedLibs().flatMap((rows) => {
      const m = new Map();
      for (const p of filtered(rows, { ...a, category: null, subcategory: null }).filter((p) => p.stock >= 1)) {
        const k = `${p.category}\u0000${p.subcategory}`;
        m.set(k, (m.get(k) || 0) + 1);
      }
      return [...m].sort(([x], [y]) => (x < y ? -1 : x > y ? 1 : 0))
        .map(([k, count]) => ({ category: k.split("\u0000")[0], subcategory: k.split("\u0000")[1], count }));
    }),
    get_manufacturers: (a) => installedLibs().flatMap((rows) =>
      [...countBy(filtered(rows, a, "manufacturer"), (p) => p.manufacturer || null)].sort((x, y) => y[1] - x[1]).map(([name, count]) => ({ name, count }))),
    get_packages: (a) => installedLibs().flatMap((rows) =>
      [...countBy(filtered(rows, a, "package"), (p) => (p.package && p.package !== "-" ? p.package : null))].sort((x, y) => y[1] - x[1]).map(([name, count]) => ({ name, count }))),
    get_category_facets: (a) => (a.category === "Capacitors"
      ? [{ key: "Capacitance", kind: "enum", unit: null, part_count: 210 }, { key: "Voltage", kind: "numeric", unit: "V", part_count: 210 }]
      : a.category === "Resistors" ? [{ key: "Resistance", kind: "enum", unit: null, part_count: 40 }] : []),
    get_spec_value_facets: (a) => {
      for (const rows of installedLibs()) {
        const m = countBy(filtered(rows, a).filter((p) => p.stock >= 1), (p) => (a.key in p.specs ? String(p.specs[a.key]) : null));
        if (m.size) return [...m].sort((x, y) => y[1] - x[1] || (x[0] < y[0] ? -1 : 1)).map(([value, count]) => ({ value, count }));
      }
      return [];
    },
    validate_kicad_project: (a) => ({ valid: fake.projects.includes(a.dir), project_name: null, has_sym_table: false, has_fp_table: false }),
    get_part_detail: (a) => {
      const d = fake.details[a.lcsc];
      if (typeof d === "string") throw d;
      return { ...structuredClone(EMPTY_DETAIL), ...structuredClone(d ?? {}) };
    },
    import_part: () => structuredClone(fake.importAnswer),
    get_part_step: (a) => fake.steps[a.lcsc] ?? null,
  };

  const PLUGINS = {
    "dialog.open": () => fake.dialogAnswers.shift() ?? null,
    "opener.openUrl": () => null,
    "process.relaunch": () => null,
    // The scripted updater: each check takes the next of updateChecks, then
    // answers `update`; an install sends installEvents as "update-progress"
    // and then fails with installError, or succeeds when that is null. A test
    // that wants to step through the progress holds "updater.install" and
    // emits the events itself.
    "updater.check": () => (fake.updateChecks.length ? fake.updateChecks.shift() : fake.update),
    "updater.install": () => {
      for (const e of fake.installEvents) fake.emit("update-progress", e);
      if (fake.installError !== null) throw fake.installError;
      return null;
    },
  };

  // ---- controls --------------------------------------------------------------

  const fake = {
    calls: [],
    violations: [],
    logs: [],
    config: defaultConfig(),
    catalog: defaultCatalog(),
    kicad: { path: "/usr/bin/kicad", version: "9.0.1", config_dir: "/home/u/.config/kicad/9.0", lib_dir: "/usr/share/kicad" },
    update: null,
    updateChecks: [],
    installEvents: [],
    installError: null,
    libraryStatus: {}, // key -> status record, or a text to fail with
    sessionUser: null, // what the start-up session restore answers
    signInUser: { id: "u1", email: "ada@example.com", name: "Ada", image: null },
    dialogAnswers: [],
    libraries: buildLibraries(),
    steps: {}, // lcsc -> STEP text answered by get_part_step (null otherwise)
    details: {}, // lcsc -> detail members over an empty detail, or a text to fail with
    projects: [], // folders validate_kicad_project finds a project in
    importAnswer: { success: true, message: "Imported" }, // what import_part answers
    failures: {}, // cmd -> message (every call fails)
    held: {}, // cmd -> true while calls are held
    queue: [], // held calls: {cmd, args, release()}
    /** Adds a part (the usual defaults under `over`) to an installed library; answers the record. */
    addPart(library, lcsc, over = {}) {
      const p = part(lcsc, over);
      this.libraries[library].push(p);
      return strip(p);
    },
    /** Calls of one command, with their arguments. */
    of(cmd) { return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args); },
    fail(cmd, message) { this.failures[cmd] = message; },
    succeed(cmd) { delete this.failures[cmd]; },
    hold(cmd) { this.held[cmd] = true; },
    /** Stops holding `cmd`; held calls stay until released one by one. */
    unhold(cmd) { delete this.held[cmd]; },
    heldCount(cmd) { return this.queue.filter((q) => q.cmd === cmd).length; },
    /** Lets the i-th held call of `cmd` run now (in the order held). */
    release(cmd, i = 0) {
      const list = this.queue.filter((q) => q.cmd === cmd);
      const item = list[i];
      if (!item) throw new Error(`no held ${cmd} #${i}`);
      this.queue.splice(this.queue.indexOf(item), 1);
      item.release();
    },
    releaseAll(cmd) { while (this.heldCount(cmd)) this.release(cmd); },
    emit(event, payload) { window.__quillmar_event(event, payload); },
  };

  // A test run that records the page's requests (window.__qmRecordCall, put
  // in place by the harness) gets each command with the fake's answer and
  // whether a test scripted that answer as a failure.
  const record = (kind, name, args, reply, scripted) => {
    if (kind === "invoke" && window.__qmRecordCall) window.__qmRecordCall({ cmd: name, args, reply, scripted }).catch(() => {});
    return reply;
  };

  function answer(kind, name, args) {
    if (kind === "invoke") {
      const rejection = checkArgs(name, args);
      if (rejection) return record(kind, name, args, { ok: false, error: rejection }, false);
    }
    if (fake.failures[name] !== undefined) return record(kind, name, args, { ok: false, error: fake.failures[name] }, true);
    const listed = kind === "invoke" || CONTRACT.plugins.some((p) => p.name === name);
    const handler = !listed ? undefined : kind === "invoke" ? HANDLERS[name] : PLUGINS[name];
    if (!handler) {
      const error = kind === "invoke" ? fill(MESSAGES.command_not_found, { command: name })
        : fill(MESSAGES.plugin_not_allowed, { name });
      return { ok: false, error };
    }
    return Promise.resolve().then(() => handler(args)).then(
      (value) => record(kind, name, args, { ok: true, value: value === undefined ? null : value }, false),
      (error) => record(kind, name, args, { ok: false, error: String(error) }, true),
    );
  }

  function postMessage(msg) {
    const kind = msg.kind;
    const name = kind === "invoke" ? msg.cmd : msg.name;
    const args = msg.args;
    fake.calls.push({ kind, cmd: name, args: structuredClone(args) });
    if (fake.held[name]) {
      return new Promise((resolve) => {
        fake.queue.push({ cmd: name, args, release: () => resolve(answer(kind, name, args)) });
      });
    }
    return Promise.resolve(answer(kind, name, args));
  }

  window.__fake = fake;
  window.webkit = { messageHandlers: { quillmar: { postMessage } } };
})();
