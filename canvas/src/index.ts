export {};
export * from "./base/index.ts";
export { formatDouble, quoteString, SexprWriter, normalize } from "./v2/sexpr/writer.ts";
