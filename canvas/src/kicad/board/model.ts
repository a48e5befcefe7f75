// A footprint's 3D model reference: file name, visibility, opacity and its
// offset, scale and rotation.
import { P, T, type Parseable, parse_expr } from "../parser.ts";

export class Model {
  filename?: string;
  hide = false;
  opacity = 1;
  offset?: { xyz?: number[] };
  scale?: { xyz?: number[] };
  rotate?: { xyz?: number[] };

  constructor(expr: Parseable) {
    const xyz = (name: string) => P.object(name, undefined, P.list("xyz", T.number));
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("model"),
        P.positional("filename", T.string),
        P.atom("hide"),
        P.pair("opacity", T.number),
        xyz("offset"),
        xyz("scale"),
        xyz("rotate"),
      ),
    );
  }
}
