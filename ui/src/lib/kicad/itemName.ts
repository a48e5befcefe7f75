// The rule for the name of a symbol or footprint that the import hands to
// the back end, which refuses every name it breaks ("Invalid footprint
// name: …"), and the last step of the page's naming, which turns any text
// into a name that keeps it. The back end's check_lib_item_name
// (app/kicad/request/import_request.cpp) is the same rule: both are held to
// the one case table app/kicad/request/lib_item_name_cases.json.

/** Stems Windows keeps for devices, whatever follows the first ".". */
const RESERVED_STEM = /^(?:CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$/iu;
/** Characters no name may hold: path separators, KiCad's library separator, controls. */
const REFUSED_CHAR = /[/\\:\u0000-\u001f\u007f]/u;
const EDGE_SPACE = /^\p{White_Space}|\p{White_Space}$/u;
/** A UTF-16 unit without its pair cannot be written as UTF-8. */
const LONE_SURROGATE = /\p{Cs}/u;

function stemOf(name: string): string {
  const dot = name.indexOf(".");
  return dot < 0 ? name : name.slice(0, dot);
}

/**
 * Characters a Windows file name cannot hold besides those the rule refuses:
 * the names the page makes avoid them too, as the import hands them on as
 * file names.
 */
export const FILE_NAME_REFUSED = /[*?"<>|]/gu;

/** Whether the back end accepts `name` as a symbol or footprint name. */
export function isImportableName(name: string): boolean {
  if (name === "" || name === "." || name.includes("..") || name.startsWith("-")) return false;
  if (REFUSED_CHAR.test(name) || EDGE_SPACE.test(name) || LONE_SURROGATE.test(name)) return false;
  return !RESERVED_STEM.test(stemOf(name));
}

/**
 * `name` made importable: each refused character, White_Space at either
 * end and a leading "-" become "_", runs of dots "_", a reserved stem gets
 * "_" after it, and an empty name or "." is "_". A name the rule accepts is
 * kept as it is.
 */
export function importableName(name: string): string {
  let out = name
    .replace(/[/\\:\u0000-\u001f\u007f]|\p{Cs}/gu, "_")
    .replace(/\.{2,}/gu, "_")
    .replace(/^\p{White_Space}+|\p{White_Space}+$/gu, "_")
    .replace(/^-/u, "_");
  if (out === "" || out === ".") return "_";
  const stem = stemOf(out);
  if (RESERVED_STEM.test(stem)) out = `${stem}_${out.slice(stem.length)}`;
  return out;
}
