// The toolbar's sign-in control: one sign-in or sign-out at a time. The
// signed-in user lives in the page state, which the start-up session
// restore also fills; whichever answer arrives last wins.
import type { Bindings } from "../api/bindings.ts";
import type { AuthUser } from "../api/types.ts";
import { LOG } from "../strings.ts";

export interface SignInHost {
  readonly api: Pick<Bindings, "authSignIn" | "authSignOut">;
  user: AuthUser | null;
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
      this.#host.user = await this.#host.api.authSignIn();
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
      this.#host.user = null;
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
