#!/usr/bin/env bash
# Fetches real KiCad files for tests, from Debian's own packages, into an
# ignored cache that is never committed.
#
# Usage: tools/kicad-corpus/fetch.sh [corpus|cli|packages3d|all]   (default: all)
#   corpus  downloads kicad-footprints and kicad-symbols 9.x (bookworm-backports)
#           and kicad-footprints 6.x (bookworm) and unpacks them with dpkg-deb:
#             $CACHE/kicad9/usr/share/kicad/footprints/*.pretty/*.kicad_mod
#             $CACHE/kicad9/usr/share/kicad/symbols/*.kicad_sym
#             $CACHE/kicad6/usr/share/kicad/footprints/*.pretty/*.kicad_mod
#   packages3d  downloads kicad-packages3d 9.x (bookworm-backports; 332 MB,
#           7,220 STEP models) and unpacks it, for the 3D view's benchmark:
#             $CACHE/kicad9/usr/share/kicad/3dmodels/*.3dshapes/*.step
#           Not part of "all": only the benchmark needs it.
#   cli     installs the `kicad` package 9.x from bookworm-backports
#           (--no-install-recommends) so that `kicad-cli` is on the PATH.
# The cache is $KICAD_CORPUS_CACHE, by default <repository>/.cache/kicad-corpus.
# apt runs with a private configuration inside the cache (its own sources
# list, package lists and download cache under $CACHE/apt); the machine's apt
# sources are never changed. The Debian mirror is taken from the machine's own
# /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list. Every step
# is skipped when its result is already present, so running it again is cheap.
# The last line on standard output is the cache folder; progress goes to
# standard error. Exit status is non-zero when something could not be had
# (no network, no mirror), and tests that need the corpus then skip.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
CACHE=${KICAD_CORPUS_CACHE:-$ROOT/.cache/kicad-corpus}
APT=$CACHE/apt
WHAT=${1:-all}

log() { printf 'kicad-corpus: %s\n' "$*" >&2; }

case $WHAT in corpus|cli|packages3d|all) ;; *) echo "usage: $0 [corpus|cli|packages3d|all]" >&2; exit 2;; esac

mkdir -p "$CACHE"
# One fetch at a time: test suites running side by side may all call this.
exec 9>"$CACHE/.lock"
flock 9

# shellcheck source=private-apt.sh
source "$ROOT/tools/kicad-corpus/private-apt.sh"

APT_OPTS=()
setup_apt() {
  ((${#APT_OPTS[@]})) && return 0
  local uri keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  uri=$(debian_mirror)
  private_apt "$APT"
  mkdir -p "$APT/debs"
  cat >"$APT/sources.list.d/corpus.sources" <<SRC
Types: deb
URIs: $uri
Suites: bookworm bookworm-backports
Components: main
Signed-By: $keyring
SRC
  # Refresh the private lists at most once a day.
  if [[ -z $(find "$APT/lists" -maxdepth 1 -name '*Packages*' -mtime -1 -print -quit 2>/dev/null) ]]; then
    log "apt-get update (private lists in $APT/lists)"
    apt-get "${APT_OPTS[@]}" -qq update >&2
  fi
}

# fetch_unpack PACKAGE RELEASE MAJOR DEST: downloads PACKAGE from RELEASE,
# checks it is version MAJOR.x and unpacks it into DEST.
fetch_unpack() {
  local pkg=$1 release=$2 major=$3 dest=$4 marker=$4/.$1.done
  [[ -f $marker ]] && { log "$pkg $major.x present in $dest"; return 0; }
  setup_apt
  local deb
  (cd "$APT/debs" && rm -f "${pkg}"_*.deb && apt-get "${APT_OPTS[@]}" -qq download "$pkg/$release" >&2)
  deb=$(ls "$APT/debs/${pkg}"_*.deb)
  local version
  version=$(dpkg-deb -f "$deb" Version)
  [[ $version =~ ^([0-9]+:)?$major\. ]] || { log "$pkg from $release is $version, not $major.x"; return 1; }
  log "unpacking $pkg $version into $dest"
  mkdir -p "$dest"
  dpkg-deb -x "$deb" "$dest"
  rm -f "$deb"
  printf '%s\n' "$version" >"$marker"
}

if [[ $WHAT == corpus || $WHAT == all ]]; then
  fetch_unpack kicad-footprints bookworm-backports 9 "$CACHE/kicad9"
  fetch_unpack kicad-symbols bookworm-backports 9 "$CACHE/kicad9"
  fetch_unpack kicad-footprints bookworm 6 "$CACHE/kicad6"
fi

if [[ $WHAT == packages3d ]]; then
  fetch_unpack kicad-packages3d bookworm-backports 9 "$CACHE/kicad9"
fi

if [[ $WHAT == cli || $WHAT == all ]]; then
  if command -v kicad-cli >/dev/null && kicad-cli version 2>/dev/null | grep -q '^9\.'; then
    log "kicad-cli $(kicad-cli version) present"
  else
    setup_apt
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    log "installing kicad 9 from bookworm-backports (kicad-cli)"
    if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get "${APT_OPTS[@]}" -y -qq --no-install-recommends \
      install kicad/bookworm-backports >"$APT/install.log" 2>&1; then
      tail -20 "$APT/install.log" >&2
      log "could not install kicad (log: $APT/install.log)"
      exit 1
    fi
    kicad-cli version >&2
  fi
fi

printf '%s\n' "$CACHE"
