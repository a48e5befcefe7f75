import { describe, expect, test, vi } from "vitest";
import { installErrorHooks, uncaughtErrorText, unhandledRejectionText } from "../../src/lib/app/errorHooks.ts";

describe("error hook texts", () => {
  const err = new Error("boom");
  err.stack = "Error: boom\n    at f (app.js:1:2)";

  test.each([
    {
      name: "with file and stack",
      ev: { message: "boom", filename: "app.js", lineno: 3, colno: 7, error: err },
      text: "uncaught error: boom (app.js:3:7)\nError: boom\n    at f (app.js:1:2)",
    },
    { name: "without a file", ev: { message: "x", filename: "", lineno: 0, colno: 0, error: null }, text: "uncaught error: x" },
    {
      name: "with a file, no error object",
      ev: { message: "Script error.", filename: "a.js", lineno: 1, colno: 1, error: "str" },
      text: "uncaught error: Script error. (a.js:1:1)",
    },
  ])("uncaught $name", ({ ev, text }) => {
    expect(uncaughtErrorText(ev)).toBe(text);
  });

  test.each([
    { name: "plain text", reason: "nope", text: "unhandled promise rejection: nope" },
    { name: "Error", reason: err, text: "unhandled promise rejection: boom\nError: boom\n    at f (app.js:1:2)" },
    { name: "undefined", reason: undefined, text: "unhandled promise rejection: undefined" },
  ])("rejection: $name", ({ reason, text }) => {
    expect(unhandledRejectionText(reason)).toBe(text);
  });
});

describe("installErrorHooks", () => {
  test("installs once per window and swallows a failing log call", async () => {
    const target = new EventTarget() as unknown as Window;
    const send = vi.fn(() => Promise.reject("log down"));
    installErrorHooks(send, target);
    installErrorHooks(send, target);
    const ev = Object.assign(new Event("unhandledrejection"), { reason: "late" });
    target.dispatchEvent(ev);
    await Promise.resolve();
    expect(send).toHaveBeenCalledTimes(1);
    expect(send).toHaveBeenCalledWith("error", "unhandled promise rejection: late");
  });

  test("does nothing without a window", () => {
    expect(() => installErrorHooks(() => Promise.resolve(), undefined)).not.toThrow();
  });
});
