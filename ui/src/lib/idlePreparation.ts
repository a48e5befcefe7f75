// What the page prepares at idle moments so that a first use costs about what
// a later one does: the trigger that runs a preparation's steps once, one
// idle moment each, the performance measures that record a finished
// preparation, the order in which one preparation hands on to the next, and
// the idle moments themselves (a quiet one waits for the page's searches).
// What each preparation does lives with its feature (the preview element's in
// detail/previewPreparation.ts, the 3D reader's and viewer's in
// model3d/readerPreparation.ts); the page decides the order (app/pageState).
//
// A preparation never stands in the way: a failure is logged and ends it,
// nothing else, and the feature then costs what it did without it.

/** Where the web view has no requestIdleCallback (WebKitGTK): the delay instead. */
export const IDLE_FALLBACK_MS = 300;
/** The longest requestIdleCallback may put a step off. */
export const IDLE_TIMEOUT_MS = 5000;

export type WhenIdle = (run: () => void) => void;

/** Runs `run` when the page is idle: requestIdleCallback where there is one, else a timeout. */
export const whenIdle: WhenIdle = (run) => {
  if (typeof globalThis.requestIdleCallback === "function") {
    globalThis.requestIdleCallback(() => run(), { timeout: IDLE_TIMEOUT_MS });
  } else {
    setTimeout(run, IDLE_FALLBACK_MS);
  }
};

/**
 * Runs `run` once the page's next animation frame has been drawn (in a task
 * after its frame callbacks), at once where the web view has no frames.
 */
export function afterNextFrame(run: () => void): void {
  if (typeof globalThis.requestAnimationFrame !== "function") return run();
  globalThis.requestAnimationFrame(() => setTimeout(run, 0));
}

/**
 * An idle moment (whenIdle) followed by the page's next animation frame,
 * where the web view has frames: whatever the page changed before it, such
 * as a search's rows, is on screen before the work runs. Under Xvfb the
 * window draws only a few frames a second, and WebKitGTK's idle moment is a
 * plain timeout that knows nothing of them.
 */
export const whenIdleAfterFrame: WhenIdle = (run) => whenIdle(() => afterNextFrame(run));

/**
 * `idle`, put off to the next idle moment for as long as `busy` answers true
 * there: a preparation step never starts while the page waits for something
 * the user asked for (a search's rows), so that its answer is not held up
 * behind the step.
 */
export function whenQuiet(busy: () => boolean, idle: WhenIdle = whenIdle): WhenIdle {
  const wait: WhenIdle = (run) => idle(() => (busy() ? wait(run) : run()));
  return wait;
}

/** One step of a preparation. */
export interface IdleStep {
  /** The work of one idle moment; answers false when there was nothing to prepare. */
  run: () => Promise<boolean | void>;
  /** How many times it runs, one idle moment each, each after the last has finished (1 when absent). */
  times?: number;
  /** The performance measure recorded after its last run, from the preparation's trigger. */
  measure?: string;
  /** The log line of a failure. */
  failed: string;
}

/**
 * The trigger of one preparation: the first call runs `steps` in order, each
 * run at an idle moment of `idle` after the last has finished, and records a
 * step's measure after its last run. A run that fails (logged under its
 * step's `failed`) or answers false ends the preparation there, unrecorded.
 * However it ends, `then` follows (the next preparation's trigger). Every
 * later call does nothing. Never throws and never rejects.
 */
export function idleOnce(steps: readonly IdleStep[], idle: WhenIdle = whenIdle, then: () => void = () => {}): () => void {
  let triggered = false;
  return () => {
    if (triggered) return;
    triggered = true;
    const start = performance.now();
    const run = (index: number, left: number): void => {
      const step = steps[index];
      if (!step) return then();
      idle(async () => {
        try {
          if ((await step.run()) === false) return then();
        } catch (e) {
          console.error(step.failed, e);
          return then();
        }
        if (left > 1) return run(index, left - 1);
        if (step.measure) performance.measure(step.measure, { start });
        run(index + 1, steps[index + 1]?.times ?? 1);
      });
    };
    run(0, steps[0]?.times ?? 1);
  };
}

/**
 * `count` callbacks that call `run` once each of them has been called (in
 * any order, any number of times): a preparation that waits for two events,
 * such as another preparation's end and the page's first results.
 */
export function whenAllCalled(count: number, run: () => void): Array<() => void> {
  const called = new Set<number>();
  return Array.from({ length: count }, (_, i) => () => {
    if (called.size === count) return;
    called.add(i);
    if (called.size === count) run();
  });
}
