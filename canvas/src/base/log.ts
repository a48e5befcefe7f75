// The canvas library's console logger: named channels that print through
// the console's matching output with the channel name in front. Every
// channel of this program runs at INFO, so debug messages never print.

export enum LogLevel {
  ERROR = 0,
  INFO = 1,
  DEBUG = 2,
}

export class Logger {
  constructor(
    public name: string,
    public level: LogLevel = LogLevel.INFO,
  ) {}

  #print(method: "debug" | "info" | "warn" | "error", args: unknown[]) {
    console[method](`%c${this.name}:%c`, "color: ButtonText", "color: inherit", ...args);
  }

  debug(...args: unknown[]) {
    if (this.level >= LogLevel.DEBUG) this.#print("debug", args);
  }

  info(...args: unknown[]) {
    if (this.level >= LogLevel.INFO) this.#print("info", args);
  }

  warn(...args: unknown[]) {
    this.#print("warn", args);
  }

  error(...args: unknown[]) {
    this.#print("error", args);
  }
}

/** The library's default channel. */
export const default_logger = new Logger("quillmar");

/** A warning on the default channel. */
export function warn(...args: unknown[]) {
  default_logger.warn(...args);
}
