#!/usr/bin/env bash
# Runs the benchmarks of bench/ (none of them is part of ctest or the tests).
#
#   bench/run.sh --list               every benchmark, its command and what it needs
#   bench/run.sh NAME [ARGS...]       one benchmark; ARGS go to its command
#   bench/run.sh all                  every benchmark whose needs are met, the
#                                     others skipped with the reason
#   bench/run.sh [BUILD_DIR] [--runs N]   query-bench (as NAME query-bench)
#
# BUILD (in the commands below) is the build folder: BUILD_DIR for
# query-bench, else $BUILD, else build/.
# query-bench and download-bench generate their libraries into the ignored
# cache once (delete .cache/bench to regenerate). bench/README.md says what
# each benchmark measures, its newest figures and its targets; bench/HISTORY.md
# holds every run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="$root/.cache/bench"
build="${BUILD:-$root/build}"
corpus="${KICAD_CORPUS_CACHE:-$root/.cache/kicad-corpus}/kicad9/usr/share/kicad"
xvfb=(xvfb-run -a -s "-screen 0 1600x1000x24")

# name | needs (space-separated) | command, as --list shows it
BENCHES=(
  "query-bench|build|bench/run.sh query-bench [BUILD_DIR] [--runs N] [--only NAME-PART]  (build/query-bench on the generated 100k and 1M libraries)"
  "download-bench|build|build/download-bench .cache/bench/lib-100k.sqlite3 [--runs N] [--chunked]"
  "canvas-paint|chromium corpus|node bench/canvas-paint/run.mjs [--runs N]"
  "preview-element|chromium corpus page|node bench/preview-element/run.mjs [--runs N] [--frames N]"
  "preview-element-window|build app xvfb corpus|xvfb-run node bench/preview-element/window.mjs [--frames N] [--pads N]"
  "preview-fidelity|chromium corpus kicad-cli|npx tsx bench/preview-fidelity/run.ts [--out DIR] [--min 0.9] [--only NAME,...]"
  "text-placement|chromium kicad-cli|npx tsx bench/preview-fidelity/text-placement.ts [--out DIR] [--only TEXT]"
  "model-viewer|build chromium page|node bench/model-viewer/bench.mjs BUILD [--runs N] [--starts M] [--model FILE.step]"
  "model-viewer-window|build app xvfb|xvfb-run node bench/model-viewer/window.mjs BUILD [--runs N]"
  "model-viewer-kicad|page packages3d|node bench/model-viewer/kicad.mjs  (KiCad's own STEP models: the reader alone and the 3D tab in chromium)"
  "model-viewer-revisit|build chromium page packages3d|node bench/model-viewer/revisit.mjs BUILD [--visits N] [MODEL.step ...]  (a model's 3D tab visited again)"
  "model-viewer-first-window|build app xvfb|xvfb-run node bench/model-viewer/first-view-window.mjs [--at 2,10,40] [--runs N] [--debug] [--model FILE.step]  (the first 3D view at moments after start, the preparation's length)"
  "typing-bench|build|build/typing-bench .cache/bench/lib-1m.sqlite3 [--interval-ms N] [--repeats N] [--ours-only]"
  "first-tab-window|build app xvfb|xvfb-run node bench/preview-element/first-tab.mjs  (the Footprint tab's first picture in the real window)"
  "first-tab-chromium|chromium page|node bench/preview-element/first-tab-chromium.mjs"
  "texts-in-frame|corpus|npx tsx bench/preview-fidelity/texts-in-frame.ts [--size WxH[,WxH...]] [--list N]"
)

# Why a need is not met (nothing when it is).
unmet() {
  case "$1" in
    build) [[ -f "$build/CMakeCache.txt" ]] || echo "no configured build in $build" ;;
    app) [[ -x "$build/quillmar-parts" ]] || echo "no $build/quillmar-parts (build the application)" ;;
    chromium) [[ -x /usr/bin/chromium ]] || echo "no /usr/bin/chromium (Debian's chromium)" ;;
    kicad-cli) kicad-cli version 2>/dev/null | grep -q '^9\.' || echo "no kicad-cli 9 (tools/kicad-corpus/fetch.sh cli)" ;;
    corpus) [[ -d "$corpus" ]] || echo "no KiCad 9 corpus in $corpus (tools/kicad-corpus/fetch.sh corpus)" ;;
    page) [[ -f "$root/ui/dist/index.html" ]] || echo "no page build (npm run build -w ui)" ;;
    packages3d) [[ -d "$corpus/3dmodels" ]] || echo "no KiCad 3D models (tools/kicad-corpus/fetch.sh packages3d)" ;;
    xvfb) command -v xvfb-run >/dev/null || echo "no xvfb-run" ;;
  esac
}

field() { local row; for row in "${BENCHES[@]}"; do [[ "${row%%|*}" == "$1" ]] && { cut -d'|' -f"$2" <<<"$row"; return; }; done; }
missing_needs() { local need why; for need in $(field "$1" 2); do why="$(unmet "$need")"; [[ -z "$why" ]] || echo "$why"; done; }

library() { # library SIZE-NAME PARTS: the generated library of the cache, made once
  local lib="$cache/lib-$1.sqlite3"
  mkdir -p "$cache"
  [[ -f "$lib" ]] || "$build/gen-library" --parts "$2" --seed 7 "$lib" >&2
  echo "$lib"
}

run_one() {
  local name="$1"; shift
  cd "$root"
  case "$name" in
    query-bench)
      cmake --build "$build" --target gen-library query-bench >/dev/null
      for size in 100k:100000 1m:1000000; do
        "$build/query-bench" "$(library "${size%%:*}" "${size##*:}")" "$@"
        echo
      done ;;
    download-bench)
      cmake --build "$build" --target gen-library download-bench >/dev/null
      "$build/download-bench" "$(library 100k 100000)" "$@" ;;
    canvas-paint) node bench/canvas-paint/run.mjs "$@" ;;
    preview-element) node bench/preview-element/run.mjs "$@" ;;
    preview-element-window) BUILD="$build" "${xvfb[@]}" node bench/preview-element/window.mjs "$@" ;;
    preview-fidelity) npx tsx bench/preview-fidelity/run.ts "$@" ;;
    text-placement) npx tsx bench/preview-fidelity/text-placement.ts "$@" ;;
    model-viewer) node bench/model-viewer/bench.mjs "$build" "$@" ;;
    model-viewer-window) "${xvfb[@]}" node bench/model-viewer/window.mjs "$build" "$@" ;;
    model-viewer-kicad) node bench/model-viewer/kicad.mjs "$@" ;;
    model-viewer-revisit) node bench/model-viewer/revisit.mjs "$build" "$@" ;;
    model-viewer-first-window) BUILD="$build" "${xvfb[@]}" node bench/model-viewer/first-view-window.mjs "$@" ;;
    typing-bench)
      cmake --build "$build" --target gen-library typing-bench >/dev/null
      "$build/typing-bench" "$(library 1m 1000000)" "$@" ;;
    first-tab-window) BUILD="$build" "${xvfb[@]}" node bench/preview-element/first-tab.mjs "$@" ;;
    first-tab-chromium) node bench/preview-element/first-tab-chromium.mjs "$@" ;;
    texts-in-frame) npx tsx bench/preview-fidelity/texts-in-frame.ts "$@" ;;
  esac
}

case "${1:-}" in
  --list)
    for row in "${BENCHES[@]}"; do
      IFS='|' read -r name needs command <<<"$row"
      printf '%s\n    %s\n    needs: %s\n' "$name" "$command" "$needs"
    why="$(missing_needs "$name")"
      [[ -z "$why" ]] || printf '    missing here: %s\n' "${why//$'\n'/; }"
    done
    # A benchmark folder that no row runs is one this script has not been told of.
    for dir in "$root"/bench/*/; do
      dir="$(basename "$dir")"
      [[ $dir == lib ]] && continue
      printf '%s\n' "${BENCHES[@]}" | grep -qE "^$dir\||bench/$dir/|/$dir " || echo "bench/$dir: not in bench/run.sh's table"
    done
    echo "figures: bench/README.md (what each measures, the newest figures, the targets); every run: bench/HISTORY.md" ;;
  all)
    failed=()
    for row in "${BENCHES[@]}"; do
      name="${row%%|*}"
    why="$(missing_needs "$name")"
      if [[ -n "$why" ]]; then echo "== $name: skipped: ${why//$'\n'/; }"; continue; fi
      echo "== $name: $(field "$name" 3)"
      (run_one "$name") || failed+=("$name")
      echo
    done
    [[ ${#failed[@]} -eq 0 ]] || { echo "failed: ${failed[*]}" >&2; exit 1; } ;;
  *)
    if [[ -n "${1:-}" && -n "$(field "$1" 1)" ]]; then name="$1"; shift; else name=query-bench; fi
    # query-bench takes the build folder as its first argument.
    if [[ $name == query-bench && $# -gt 0 && "$1" != --* ]]; then build="$1"; shift; fi
    why="$(missing_needs "$name")"
    [[ -z "$why" ]] || { echo "$name cannot run here: ${why//$'\n'/; }" >&2; exit 2; }
    run_one "$name" "$@" ;;
esac
