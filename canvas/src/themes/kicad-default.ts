// KiCad's default colours: the dark board palette of footprint previews and
// the light schematic palette of symbol previews. Deep-frozen: a caller that
// needs another colour makes a new one (`copy`, `with_alpha`).
import { Color } from "../base/color.ts";
import { type BoardTheme, type SchematicTheme, type Theme, deep_freeze } from "./theme.ts";

const css = (text: string) => Color.from_css(text);

/** The inner copper layers In1.Cu to In30.Cu, in order. */
const INNER_COPPER = [
  "rgb(127, 200, 127)",
  "rgb(206, 125, 44)",
  "rgb(79, 203, 203)",
  "rgb(219, 98, 139)",
  "rgb(167, 165, 198)",
  "rgb(40, 204, 217)",
  "rgb(232, 178, 167)",
  "rgb(242, 237, 161)",
  "rgb(141, 203, 129)",
  "rgb(237, 124, 51)",
  "rgb(91, 195, 235)",
  "rgb(247, 111, 142)",
  "rgb(167, 165, 198)",
  "rgb(40, 204, 217)",
  "rgb(232, 178, 167)",
  "rgb(242, 237, 161)",
  "rgb(237, 124, 51)",
  "rgb(91, 195, 235)",
  "rgb(247, 111, 142)",
  "rgb(167, 165, 198)",
  "rgb(40, 204, 217)",
  "rgb(232, 178, 167)",
  "rgb(242, 237, 161)",
  "rgb(237, 124, 51)",
  "rgb(91, 195, 235)",
  "rgb(247, 111, 142)",
  "rgb(167, 165, 198)",
  "rgb(40, 204, 217)",
  "rgb(232, 178, 167)",
  "rgb(242, 237, 161)",
];

const board: BoardTheme = {
  background: css("rgb(0, 16, 35)"),
  copper: {
    f: css("rgb(200, 52, 52)"),
    b: css("rgb(77, 127, 196)"),
    ...Object.fromEntries(INNER_COPPER.map((text, i) => [`in${i + 1}`, css(text)])),
  },
  worksheet: css("rgb(200, 114, 171)"),
  f_adhes: css("rgb(132, 0, 132)"),
  b_adhes: css("rgb(0, 0, 132)"),
  f_paste: css("rgba(180, 160, 154, 0.902)"),
  b_paste: css("rgba(0, 194, 194, 0.902)"),
  f_silks: css("rgb(242, 237, 161)"),
  b_silks: css("rgb(232, 178, 167)"),
  f_mask: css("rgba(216, 100, 255, 0.400)"),
  b_mask: css("rgba(2, 255, 238, 0.400)"),
  f_crtyd: css("rgb(255, 38, 226)"),
  b_crtyd: css("rgb(38, 233, 255)"),
  f_fab: css("rgb(175, 175, 175)"),
  b_fab: css("rgb(88, 93, 132)"),
  dwgs_user: css("rgb(194, 194, 194)"),
  cmts_user: css("rgb(89, 148, 220)"),
  eco1_user: css("rgb(180, 219, 210)"),
  eco2_user: css("rgb(216, 200, 82)"),
  edge_cuts: css("rgb(208, 210, 205)"),
  margin: css("rgb(255, 38, 226)"),
  user_1: css("rgb(194, 194, 194)"),
  user_2: css("rgb(89, 148, 220)"),
  user_3: css("rgb(180, 219, 210)"),
  user_4: css("rgb(216, 200, 82)"),
  user_5: css("rgb(194, 194, 194)"),
  user_6: css("rgb(89, 148, 220)"),
  user_7: css("rgb(180, 219, 210)"),
  user_8: css("rgb(216, 200, 82)"),
  user_9: css("rgb(232, 178, 167)"),
  pad_through_hole: css("rgb(227, 183, 46)"),
  non_plated_hole: css("rgb(26, 196, 210)"),
  via_hole: css("rgb(227, 183, 46)"),
  via_through: css("rgb(236, 236, 236)"),
};

const schematic: SchematicTheme = {
  background: css("rgb(245, 244, 239)"),
  component_body: css("rgb(255, 255, 194)"),
  component_outline: css("rgb(132, 0, 0)"),
  note: css("rgb(0, 0, 194)"),
  pin: css("rgb(132, 0, 0)"),
  pin_name: css("rgb(0, 100, 100)"),
  pin_number: css("rgb(169, 0, 0)"),
  fields: css("rgb(132, 0, 132)"),
  reference: css("rgb(0, 100, 100)"),
  value: css("rgb(0, 100, 100)"),
  sheet_name: css("rgb(0, 100, 100)"),
  sheet_filename: css("rgb(114, 86, 0)"),
  worksheet: css("rgb(132, 0, 0)"),
};

export const theme: Theme = deep_freeze({ name: "kicad", friendly_name: "KiCad", board, schematic });
export default theme;
