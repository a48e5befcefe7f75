import { afterEach, describe, expect, test, vi } from "vitest";
import { Color, Logger, LogLevel, is_iterable, is_number } from "../../src/base/index.ts";

describe("Color", () => {
  test.each([
    { css: "#abc", rgba: [0xaa / 255, 0xbb / 255, 0.8, 1] },
    { css: "#ff000080", rgba: [1, 0, 0, 128 / 255] },
    { css: "#00ff00", rgba: [0, 1, 0, 1] },
    { css: "rgb(255, 0, 0)", rgba: [1, 0, 0, 1] },
    { css: "rgba(2, 255, 238, 0.400)", rgba: [2 / 255, 1, 238 / 255, 0.4] },
  ])("$css", ({ css, rgba }) => {
    const c = Color.from_css(css);
    expect([c.r, c.g, c.b, c.a]).toEqual(rgba);
  });

  test.each([
    { css: "hsl(0, 100%, 50%)", message: "Unable to parse CSS color string hsl(0, 100%, 50%)" },
    { css: "#12", message: "Unable to parse CSS color string #12" },
    { css: "rgba(1, 2, 3)", message: "Invalid color 1, 2, 3" },
  ])("refuses $css", ({ css, message }) => {
    expect(() => Color.from_css(css)).toThrow(message);
  });

  test("css text, components and fresh constants", () => {
    expect(new Color(1, 0.5, 0, 0.25).to_css()).toBe("rgba(255, 128, 0, 0.25)");
    expect(Color.transparent_black.is_transparent_black).toBe(true);
    expect(Color.black.is_transparent_black).toBe(false);
    expect(Color.white).not.toBe(Color.white);
    const c = Color.white.with_alpha(0.5);
    c.g_255 = 51;
    expect([c.r, c.g, c.a]).toEqual([1, 0.2, 0.5]);
  });
});

describe("Logger", () => {
  afterEach(() => vi.restoreAllMocks());

  test("prints by level with the channel in front", () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const log = new Logger("chan");
    log.info("hello", 1);
    log.debug("hidden");
    log.warn("w");
    expect(info).toHaveBeenCalledWith("%cchan:%c", "color: ButtonText", "color: inherit", "hello", 1);
    expect(debug).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledTimes(1);
    new Logger("x", LogLevel.ERROR).info("quiet");
    expect(info).toHaveBeenCalledTimes(1);
  });
});

test("type tests", () => {
  expect(is_number(NaN)).toBe(false);
  expect(is_number(0)).toBe(true);
  expect(is_iterable(new Set())).toBe(true);
  expect(is_iterable({})).toBe(false);
});
