import { afterEach, describe, expect, test, vi } from "vitest";
import { SignInControl, shownName } from "../../src/lib/account/signIn.svelte.ts";
import type { AuthUser } from "../../src/lib/api/types.ts";

const ada: AuthUser = { id: "u1", email: "ada@example.com", name: "Ada", image: null };
const bob: AuthUser = { id: "u2", email: "bob@example.com", name: "", image: "https://example.com/b.png" };

/** A control whose two commands answer when the test resolves or rejects them. */
function control(user: AuthUser | null = null) {
  const pending: Array<{ cmd: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }> = [];
  const call = (cmd: string) => () => new Promise<never>((resolve, reject) => pending.push({ cmd, resolve: resolve as never, reject }));
  const host = {
    api: { authSignIn: call("auth_sign_in"), authSignOut: call("auth_sign_out") },
    user,
    userChanged(u: AuthUser | null) {
      host.user = u;
    },
  };
  return { c: new SignInControl(host as never), host, pending };
}
const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

afterEach(() => vi.restoreAllMocks());

describe("sign-in control", () => {
  test("one call at a time; the user comes from the answer; busy only while outstanding", async () => {
    const { c, host, pending } = control();
    const first = c.signIn();
    void c.signIn();
    void c.signOut();
    expect(pending.map((p) => p.cmd)).toEqual(["auth_sign_in"]);
    expect(c.busy).toBe(true);
    pending[0].resolve(ada);
    await first;
    expect(host.user).toEqual(ada);
    expect(c.busy).toBe(false);

    const out = c.signOut();
    expect(pending[1].cmd).toBe("auth_sign_out");
    pending[1].resolve(null);
    await out;
    expect(host.user).toBeNull();
  });

  test("failures go to the console and leave the user as shown", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { c, host, pending } = control(ada);
    const out = c.signOut();
    pending[0].reject("site down");
    await out;
    expect(host.user).toEqual(ada);
    expect(c.busy).toBe(false);
    host.user = null;
    const inn = c.signIn();
    pending[1].reject("sign-in timed out");
    await inn;
    expect(host.user).toBeNull();
    expect(errors.mock.calls).toEqual([["sign-out failed", "site down"], ["sign-in failed", "sign-in timed out"]]);
  });

  test("a restore that lands while a sign-in is busy is replaced by the later answer", async () => {
    const { c, host, pending } = control();
    const inn = c.signIn();
    host.user = bob; // the start-up restore answers first
    await flush();
    pending[0].resolve(ada);
    await inn;
    expect(host.user).toEqual(ada);
  });

  test("the button shows the name, else the e-mail", () => {
    expect(shownName(ada)).toBe("Ada");
    expect(shownName(bob)).toBe("bob@example.com");
  });
});
