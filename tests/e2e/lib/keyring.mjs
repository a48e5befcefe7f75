// A private D-Bus session with an unlocked GNOME Keyring for one test home
// (tests/support/keyring-session.sh), so the application's credential store
// is real and never the user's own. The keyring lives in the home's data
// folder; the home's environment is pointed at the session's bus.
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";

import { waitFor } from "./app.mjs";

const SCRIPT = path.resolve(import.meta.dirname, "../../support/keyring-session.sh");

/** Starts the session; answers {stop, lookup(service, user)}. */
export async function startKeyring(home) {
  const env = { ...home.env };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  // The session lasts until its standard input closes.
  const child = spawn(SCRIPT, ["sh", "-c", 'printf "%s\\n" "$DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'], {
    env,
    stdio: ["pipe", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (err += d));
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const address = await waitFor(() => out.match(/^(unix:[^\n]+)\n/)?.[1], {
    what: `the keyring session (${err.trim()})`,
  });
  home.env.DBUS_SESSION_BUS_ADDRESS = address;
  return {
    /** The stored secret of an entry, or "" when there is none. */
    lookup(service, user) {
      try {
        return execFileSync("secret-tool", ["lookup", "service", service, "username", user], {
          env: home.env,
          encoding: "utf8",
        });
      } catch {
        return "";
      }
    },
    async stop() {
      child.stdin.end();
      await exited;
    },
  };
}
