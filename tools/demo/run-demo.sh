#!/usr/bin/env bash
# The demo: the application against the local parts API simulator, so that a
# newcomer without network access can install a library and search it.
#
#   tools/demo/run-demo.sh BUILD_DIR      (./dev.sh run calls it)
#
# A generated library of about 100,000 parts is built once into .cache/demo/
# and reused. The simulator serves it on the loopback port that the build's
# parts API address (QM_API_BASE) names, the application runs in the
# foreground, and the simulator stops when the application exits.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
PARTS=${QM_DEMO_PARTS:-100000}
CACHE=$ROOT/.cache/demo
LIBRARIES=$CACHE/libraries
LIBRARY=$LIBRARIES/qm-catalog-top100k.sqlite3

log() { printf '==> %s\n' "$*" >&2; }
die() { printf 'run-demo: %s\n' "$*" >&2; exit 1; }

for exe in quillmar-parts parts-api-sim gen-library; do
  [[ -x $BUILD/$exe ]] || die "$BUILD/$exe is missing; build first (./dev.sh build)"
done

api_base=$(sed -n 's/^QM_API_BASE:STRING=//p' "$BUILD/CMakeCache.txt")
if [[ ! $api_base =~ ^http://127\.0\.0\.1:([0-9]+)$ ]]; then
  die "this build talks to $api_base, not to the local simulator; configure it with
  cmake -S $ROOT -B $BUILD -DQM_API_BASE=http://127.0.0.1:18561   (the development default)"
fi
port=${BASH_REMATCH[1]}

mkdir -p "$LIBRARIES"
if [[ ! -f $LIBRARY ]]; then
  log "generating a demo library of $PARTS parts (once; kept in ${CACHE#$ROOT/})"
  "$BUILD/gen-library" --parts "$PARTS" --seed 1 "$LIBRARY.partial"
  mv "$LIBRARY.partial" "$LIBRARY"
fi

sim_out=$(mktemp)
sim_pid=
cleanup() {
  if [[ -n $sim_pid ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$sim_out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$BUILD/parts-api-sim" --port "$port" --libraries "$LIBRARIES" >"$sim_out" 2>"$CACHE/simulator-requests.log" &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$sim_out" && break
  kill -0 "$sim_pid" 2>/dev/null || die "the simulator did not start (is port $port in use?)"
  sleep 0.05
done
grep -q '^listening on ' "$sim_out" || die "the simulator did not start listening on port $port"
log "parts API simulator on $api_base (requests: ${CACHE#$ROOT/}/simulator-requests.log)"

log "starting Quillmar Parts"
status=0
"$BUILD/quillmar-parts" || status=$?
exit "$status"
