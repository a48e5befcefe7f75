#!/usr/bin/env bash
# Query benchmark: generates the 100k and 1M sample libraries into the
# ignored cache (once; delete .cache/bench to regenerate) and runs
# query-bench on each. Not part of ctest.
#
#   bench/run.sh [BUILD_DIR] [--runs N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cache="$root/.cache/bench"
mkdir -p "$cache"
cmake --build "$build" --target gen-library query-bench >/dev/null
for size in 100k:100000 1m:1000000; do
  lib="$cache/lib-${size%%:*}.sqlite3"
  [[ -f "$lib" ]] || "$build/gen-library" --parts "${size##*:}" --seed 7 "$lib"
  "$build/query-bench" "$lib" "$@"
  echo
done
