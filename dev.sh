#!/usr/bin/env bash
# Developer entry point.
#   ./dev.sh run    install what is missing, build, start the application on the demo data
#   ./dev.sh test   install what is missing, build, run every test suite
#   ./dev.sh build  build everything into build/ without testing
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
BUILD=$ROOT/build
JOBS=$(nproc)

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libsqlite3-dev nlohmann-json3-dev
  libcurl4-openssl-dev libsecret-1-dev zlib1g-dev libsodium-dev
  libasio-dev libcpp-httplib-dev libgtest-dev libgmock-dev libarchive-dev
  minisign
  xvfb xauth webkit2gtk-driver chromium gnome-keyring libsecret-tools dbus dbus-x11
  xdg-utils x11-utils xdotool
)

log() { printf '==> %s\n' "$*" >&2; }

install_apt() {
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Node.js comes with its own npm; only a machine without it takes Debian's.
  command -v node >/dev/null || missing+=(nodejs npm)
  if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

install_npm() {
  if [[ ! -d node_modules ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
    log "npm ci"
    npm ci --no-audit --no-fund --loglevel=error
  fi
}

node_major() { node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0; }

# The page's tool chain needs Node.js 20 or newer. Debian 12 ships 18: there,
# Node 20 comes from the npm registry's own "node" package, which installs
# the official binary for this platform into /usr/local/bin.
install_node() {
  if (($(node_major) < 20)); then
    log "installing Node.js 20 from the npm registry"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo npm install -g --no-audit --no-fund --loglevel=error node@20
    hash -r
    (($(node_major) >= 20)) || { log "Node.js 20 or newer is needed, found $(node --version)"; exit 1; }
  fi
}

install() {
  install_apt
  install_node
  install_npm
}

configure() { # dir [cmake args...]
  local dir=$1; shift
  if [[ ! -f $dir/build.ninja ]]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  fi
}

build() {
  log "building the page"
  npm run build --silent -w ui >/dev/null
  log "building into build/"
  configure "$BUILD"
  cmake --build "$BUILD" -j"$JOBS"
}

test_all() {
  build
  # Real KiCad files and kicad-cli from Debian's packages, into an ignored
  # cache; the tests that need them skip when they cannot be had.
  log "KiCad test files"
  tools/kicad-corpus/fetch.sh all >/dev/null || log "KiCad files unavailable; the tests that need them will skip"
  log "C++ unit tests (ASan+UBSan)"
  configure "$ROOT/build-asan" -DQM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  cmake --build "$ROOT/build-asan" -j"$JOBS"
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$ROOT/build-asan" -L unit --output-on-failure -j"$JOBS"
  log "page and canvas type checks"
  npm run typecheck --silent
  log "page and canvas tests"
  npm test --silent
  if [[ -x tests/run-e2e.sh ]]; then
    log "end-to-end tests"
    tests/run-e2e.sh "$BUILD"
  fi
}

run() {
  build
  exec tools/demo/run-demo.sh "$BUILD"
}

case "${1:-}" in
  run) install; run ;;
  test) install; test_all ;;
  build) install; build ;;
  install) install ;;
  *) echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac
