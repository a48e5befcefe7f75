#!/usr/bin/env bash
# Writes the stroke font's glyph module, canvas/src/kicad/text/newstroke-glyphs.ts,
# from the newstroke data table of Debian bookworm's KiCad source package
# (common/newstroke_font.cpp). Only that one file of the package is read.
#
# Usage: tools/stroke-font/generate.sh [--check]
#   (default)  fetch the source package when missing, then write the module
#   --check    fetch when missing, then compare the module with a fresh
#              derivation byte for byte; exit 1 when they differ
# The source lands in $STROKE_FONT_CACHE, by default <repository>/.cache/kicad-src.
# apt runs with a private configuration inside that cache (its own sources
# list with a deb-src line, package lists and download cache); the machine's
# apt sources are never changed. The Debian mirror is taken from the
# machine's own /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list.
# The last line on standard output is the path of the data file.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
CACHE=${STROKE_FONT_CACHE:-$ROOT/.cache/kicad-src}
APT=$CACHE/apt
OUT=$ROOT/canvas/src/kicad/text/newstroke-glyphs.ts
MODE=${1:-write}

log() { printf 'stroke-font: %s\n' "$*" >&2; }
case $MODE in write|--check) ;; *) echo "usage: $0 [--check]" >&2; exit 2;; esac

mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9

# shellcheck source=../kicad-corpus/private-apt.sh
source "$ROOT/tools/kicad-corpus/private-apt.sh"

# The data file of the unpacked source, once fetched.
data_file() { find "$CACHE/src" -maxdepth 3 -path '*/common/newstroke_font.cpp' -print -quit 2>/dev/null; }

if [[ -z $(data_file) ]]; then
  uri=$(debian_mirror)
  private_apt "$APT"
  mkdir -p "$CACHE/src"
  cat >"$APT/sources.list.d/kicad-src.sources" <<SRC
Types: deb-src
URIs: $uri
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  log "apt-get update (private lists in $APT/lists)"
  apt-get "${APT_OPTS[@]}" -qq update >&2
  log "downloading the kicad source package"
  (cd "$CACHE/src" && apt-get "${APT_OPTS[@]}" -qq source --download-only kicad/bookworm >&2)
  tarball=$(ls "$CACHE"/src/kicad_*.orig.tar.* | head -1)
  log "extracting common/newstroke_font.cpp from $(basename "$tarball")"
  tar -xf "$tarball" -C "$CACHE/src" --wildcards '*/common/newstroke_font.cpp'
fi

DATA=$(data_file)
[[ -n $DATA ]] || { log "common/newstroke_font.cpp not found"; exit 1; }

if [[ $MODE == --check ]]; then
  tmp=$(mktemp)
  trap 'rm -f "$tmp"' EXIT
  node "$ROOT/tools/stroke-font/extract.mjs" "$DATA" "$tmp"
  if cmp -s "$tmp" "$OUT"; then log "$OUT matches the source"; else log "$OUT differs from the source"; exit 1; fi
else
  node "$ROOT/tools/stroke-font/extract.mjs" "$DATA" "$OUT"
  log "wrote $OUT"
fi
printf '%s\n' "$DATA"
