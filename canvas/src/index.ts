export {};
export * from "./base/index.ts";
