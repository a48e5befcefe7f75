// The toolbar's sign-in control: one sign-in or sign-out at a time. The
// signed-in user lives in the page state, which the start-up session
// restore also fills; the control reads it and reports each answer through
// `userChanged`, so whichever answer arrives last wins.
import type { Bindings } from "../api/bindings.ts";
import type { AuthUser } from "../api/types.ts";
import { LOG } from "../strings.ts";

/** What the control reads of the page and tells it. */
export interface SignInHost {
  readonly api: Pick<Bindings, "authSignIn" | "authSignOut">;
  readonly user: AuthUser | null;
  /** A sign-in answered with `user`, or a sign-out succeeded (null). */
  userChanged(user: AuthUser | null): void;
}

export class SignInControl {
  busy = $state(false);
  readonly #host: SignInHost;

  constructor(host: SignInHost) {
    this.#host = host;
  }

  get user(): AuthUser | null {
    return this.#host.user;
  }

  async signIn(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      this.#host.userChanged(await this.#host.api.authSignIn());
    } catch (e) {
      console.error(LOG.signInFailed, e);
    } finally {
      this.busy = false;
    }
  }

  async signOut(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      await this.#host.api.authSignOut();
      this.#host.userChanged(null);
    } catch (e) {
      console.error(LOG.signOutFailed, e);
    } finally {
      this.busy = false;
    }
  }
}

/** The button's text: the name, or the e-mail address when the name is empty. */
export function shownName(user: AuthUser): string {
  return user.name !== "" ? user.name : user.email;
}
