// A footprint's 3D model reference: file name, visibility, opacity and its
// offset, scale and rotation.
import { P, T, type Parseable, parse_expr, assign_fields } from "../parser.ts";

export class Model {
  filename?: string;
  hide = false;
  opacity = 1;
  /** A text among the coordinates reads as undefined. */
  offset?: { xyz?: (number | undefined)[] };
  scale?: { xyz?: (number | undefined)[] };
  rotate?: { xyz?: (number | undefined)[] };

  constructor(expr: Parseable) {
    const xyz = <N extends string>(name: N) => P.object(name, undefined, P.list("xyz", T.number));
    assign_fields(
      this as Model,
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
