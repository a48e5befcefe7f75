// The part of occt-import-js's Emscripten glue the viewer calls: the module
// factory, which answers the created reader. instantiateWasm replaces the
// glue's own fetching and compiling of the WebAssembly file; it answers {}
// and calls `ready` once the instance exists.
declare module "occt-import-js" {
  const occtimportjs: (options?: {
    locateFile?: (path: string, prefix: string) => string;
    instantiateWasm?: (
      imports: WebAssembly.Imports,
      ready: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
    ) => object;
  }) => Promise<unknown>;
  export default occtimportjs;
}
