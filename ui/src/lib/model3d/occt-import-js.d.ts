// The part of occt-import-js's Emscripten glue the viewer calls: the module
// factory, which answers the created reader.
declare module "occt-import-js" {
  const occtimportjs: (options?: { locateFile?: (path: string, prefix: string) => string }) => Promise<unknown>;
  export default occtimportjs;
}
