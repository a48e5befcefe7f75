// The fake browser's sign-in behaviour (run by the script installFakeBrowser
// writes): given the desktop sign-in address, it asks the site for the page
// (which redirects), then calls the loopback port back as a browser does: a
// silent preconnect first, the site icon, then the redirect's target. Each
// step's outcome is appended to the browser log as one JSON line (the
// address it was given, then {step, status}); the token itself is never
// written there. With IDLE, that many more connections to the port are
// opened after the preconnect and stay silent until the callback is answered.
//
//   node browser-callback.mjs LOG URL [IDLE]
import fs from "node:fs";
import http from "node:http";
import net from "node:net";

const [logFile, address, idleArg] = process.argv.slice(2);
const idleCount = Number(idleArg ?? 0);
const log = (entry) => fs.appendFileSync(logFile, JSON.stringify(entry) + "\n");

function get(url) {
  return new Promise((resolve) => {
    const request = http.get(url, { headers: { Accept: "text/html" } }, (response) => {
      response.resume();
      response.on("end", () => resolve({ status: response.statusCode, location: response.headers.location }));
    });
    request.on("error", (error) => resolve({ status: 0, error: error.message }));
  });
}

const m = address.match(/\/auth\/desktop\?port=(\d+)&state=([0-9a-f]+)$/);
if (m) {
  const page = await get(address);
  log({ step: "sign-in page", status: page.status });
  if (page.location) {
    const port = Number(m[1]);
    const preconnect = net.connect(port, "127.0.0.1");
    preconnect.on("error", () => {});
    await new Promise((resolve) => preconnect.on("connect", resolve));
    const idle = [];
    for (let i = 0; i < idleCount; i++) {
      const socket = net.connect(port, "127.0.0.1");
      idle.push(new Promise((resolve) => {
        socket.on("connect", () => resolve(socket));
        socket.on("error", () => resolve(null));
      }));
    }
    const opened = await Promise.all(idle);
    if (idleCount > 0) log({ step: "idle connections", connected: opened.filter(Boolean).length });
    log({ step: "site icon", status: (await get(`http://127.0.0.1:${port}/favicon.ico`)).status });
    const back = new URL(page.location);
    log({ step: "callback", status: (await get(`http://127.0.0.1:${port}${back.pathname}${back.search}`)).status });
    preconnect.destroy();
    for (const socket of opened) socket?.destroy();
  }
}
