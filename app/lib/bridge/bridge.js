// Quillmar Parts bridge: the page's one door to the back end.
//
// The host injects this script into the main frame at document start, before
// the page's own scripts. It defines `window.__quillmar` (frozen, not
// writable, not configurable):
//
//   invoke(cmd, args)     -> Promise: resolves with the command's value,
//                            rejects with its message as a bare string
//                            (never an Error); an unknown name rejects with
//                            "Command {name} not found"
//   listen(event, fn)     -> unlisten function; fn(payload) runs for every
//                            event of that name until unlisten is called
//   plugin(name, args)    -> Promise, like invoke, for framework plugins:
//     "dialog.open"       {directory, multiple, title, defaultPath}: the
//                          chosen path, or null when cancelled
//     "opener.openUrl"    {url}: http and https only; opened in the system's
//                          default browser
//     "process.relaunch"  restarts the application
//     "updater.check"     null when nothing newer is offered, else the handle
//                          {version, currentVersion, date, body, rawJson}
//     "updater.install"   downloads, verifies and installs the release the
//                          last check offered; progress arrives as
//                          "update-progress" events {event: "Started",
//                          data: {contentLength?}}, {event: "Progress",
//                          data: {chunkLength}}, {event: "Finished"}
//
// Wire: every call posts one message to the host,
//   window.webkit.messageHandlers.quillmar.postMessage(
//       {kind: "invoke", cmd, args} | {kind: "plugin", name, args})
// and the host answers it exactly once with {ok: true, value} or
// {ok: false, error: "<message>"} (an object, or the same as JSON text).
//
// Events: the host calls window.__quillmar_event(name, payload) with the
// payload as JSON text (a non-text payload is taken as it is). The back end
// sends "download-progress"; the updater sends "update-progress".
//
// Messages are accepted only from the main frame of the page's own origin
// (quillmar://app/); anything else is refused by the host.
(() => {
  "use strict";
  if (window.__quillmar) return;

  const listeners = new Map(); // event name -> Set of handlers

  function message(reason) {
    if (typeof reason === "string") return reason;
    if (reason && typeof reason.message === "string") return reason.message;
    return String(reason);
  }

  function decode(reply) {
    let envelope = reply;
    if (typeof envelope === "string") {
      try {
        envelope = JSON.parse(envelope);
      } catch {
        throw "malformed reply from the back end";
      }
    }
    if (envelope && envelope.ok === true) return envelope.value === undefined ? null : envelope.value;
    if (envelope && envelope.ok === false) throw message(envelope.error);
    throw "malformed reply from the back end";
  }

  function post(body) {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const transport = handlers && handlers.quillmar;
    if (!transport) return Promise.reject("the back end is not available");
    let sent;
    try {
      sent = transport.postMessage(body);
    } catch (reason) {
      return Promise.reject(message(reason));
    }
    return Promise.resolve(sent).then(decode, (reason) => {
      throw message(reason);
    });
  }

  function argsObject(args) {
    return args === undefined || args === null ? {} : args;
  }

  const api = Object.freeze({
    invoke(cmd, args) {
      return post({ kind: "invoke", cmd: String(cmd), args: argsObject(args) });
    },
    plugin(name, args) {
      return post({ kind: "plugin", name: String(name), args: argsObject(args) });
    },
    listen(event, handler) {
      const name = String(event);
      let set = listeners.get(name);
      if (!set) {
        set = new Set();
        listeners.set(name, set);
      }
      // A wrapper per registration, so the same function listened twice is
      // removed one registration at a time.
      const entry = (payload) => handler(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
  });

  function deliver(name, payload) {
    let value = payload;
    if (typeof payload === "string") {
      try {
        value = JSON.parse(payload);
      } catch {
        value = payload;
      }
    }
    const set = listeners.get(String(name));
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(value);
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, "__quillmar", { value: api, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, "__quillmar_event", {
    value: deliver,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
