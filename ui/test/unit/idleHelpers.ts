// Test helpers for the page's idle preparations: an idle scheduler run by
// hand, and a flush of the promise jobs a finished step leaves.

/** Lets the awaits of a step's run and of the trigger after it settle. */
export const flush = async (): Promise<void> => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

/** An idle scheduler the test runs by hand: `queued` holds the idle moments asked for, in order. */
export function manualIdle() {
  const queued: Array<() => void> = [];
  return { idle: (run: () => void) => void queued.push(run), queued };
}
