#!/usr/bin/env bash
# End-to-end tests: the real executables from the build folder, one X server
# for the run. Each tests/e2e/<harness>/*.test.mjs is a node:test file, in a
# folder by what drives it: window (the real executable under WebKitWebDriver),
# harness (qm-harness, the dispatcher without a window), page (the built page
# in chromium against the scripted back end), chromium (the preview element
# and the 3D view in chromium), kicad (KiCad's own tools); BUILD tells it
# where the executables are.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD=${1:-$PWD/build}
shopt -s nullglob globstar
tests=(tests/e2e/*/*.test.mjs)
# A test file outside a harness folder (or below one) would never run: say so.
stray=()
for f in tests/e2e/**/*.test.mjs; do
  [[ $f == tests/e2e/*/*.test.mjs && $f != tests/e2e/*/*/* ]] || stray+=("$f")
done
if ((${#stray[@]})); then
  echo "not in a harness folder (tests/e2e/<harness>/NAME.test.mjs), so not run: ${stray[*]}" >&2
  exit 1
fi
if ((${#tests[@]} == 0)); then
  echo "no end-to-end tests"
  exit 0
fi
# The page test files record the commands they send, with the fake back
# end's answers; fake-contract.test.mjs replays that record through the real
# dispatcher instead of running them a second time, so it runs on its own
# after all the others (the test runner does not keep the files' order).
export QM_PAGE_CALLS="$BUILD/e2e-page-calls.jsonl"
rm -f "$QM_PAGE_CALLS"
last=()
for i in "${!tests[@]}"; do
  [[ ${tests[i]} == */fake-contract.test.mjs ]] && { last=("${tests[i]}"); unset 'tests[i]'; }
done
run() { xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-concurrency=1 --test-timeout=600000 "$@"; }
status=0
run "${tests[@]}" || status=$?
if ((${#last[@]})); then run "${last[@]}" || status=$?; fi
exit "$status"
