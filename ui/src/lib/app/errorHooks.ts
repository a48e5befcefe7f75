// Sends errors that escape the page's own handling to the back-end log
// (`frontend_log`, level "error"). The events are not cancelled, so the web
// view's console still shows them. Installed once per page.

import { LOG } from "../strings.ts";

type Send = (level: string, message: string) => Promise<unknown>;

const INSTALLED = Symbol.for("quillmar.errorHooks");

/** "uncaught error: <message> (<file>:<line>:<col>)\n<stack>"; location and stack only when known. */
export function uncaughtErrorText(e: Pick<ErrorEvent, "message" | "filename" | "lineno" | "colno" | "error">): string {
  const where = e.filename ? ` (${e.filename}:${e.lineno}:${e.colno})` : "";
  const stack = e.error instanceof Error && e.error.stack ? `\n${e.error.stack}` : "";
  return `${LOG.uncaught}${e.message}${where}${stack}`;
}

/** "unhandled promise rejection: <message>\n<stack>" for an Error, else the reason as text. */
export function unhandledRejectionText(reason: unknown): string {
  const text = reason instanceof Error ? `${reason.message}\n${reason.stack ?? ""}` : String(reason);
  return `${LOG.unhandled}${text}`;
}

/** Installs the two window listeners, unless this window already has them. */
export function installErrorHooks(send: Send, win: (Window & { [INSTALLED]?: boolean }) | undefined = globalThis.window): void {
  if (!win || win[INSTALLED]) return;
  win[INSTALLED] = true;
  // A failing log call must never raise another unhandled rejection (that would loop).
  const report = (message: string) => {
    try {
      send("error", message).catch(() => {});
    } catch {
      // the bridge itself threw: nothing more to do
    }
  };
  win.addEventListener("error", (e) => report(uncaughtErrorText(e as ErrorEvent)));
  win.addEventListener("unhandledrejection", (e) => report(unhandledRejectionText((e as PromiseRejectionEvent).reason)));
}
