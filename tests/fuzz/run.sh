#!/usr/bin/env bash
# Builds the fuzz targets with g++ under ASan+UBSan into build-fuzz/ (with
# the seeded random driver) and runs each for SECONDS (default 600), all at
# once, from a few seed inputs; SEED picks the random sequence. Not run by CI.
#   [SEED=1] tests/fuzz/run.sh [SECONDS] [TARGET...]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SECONDS_EACH="${1:-600}"
shift || true
TARGETS=("${@:-json_reader sexpr_scan fts_query}")
read -r -a TARGETS <<<"${TARGETS[*]}"
BUILD="$ROOT/build-fuzz"
if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DQM_FUZZ=ON -DQM_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1
fi
cmake --build "$BUILD" -j"${JOBS:-3}" --target $(printf '%s_fuzz ' "${TARGETS[@]}") || exit 1

seeds() {
  local dir="$BUILD/corpus/$1"
  mkdir -p "$dir"
  case "$1" in
    json_reader)
      printf '%s' '{"cmd":"search_parts","args":{"query":"10k","limit":5,"specFilters":[{"key":"R","values":["1"],"min":1.5,"max":null}]}}' >"$dir/line"
      printf '%s' '{"installed_libraries":["a"],"library_versions":{"a":"u"},"installed_db":{"a":{"version":null,"updated_at":"u","schema_version":"0003","min_client_version":null}},"auto_update_app":true}' >"$dir/config"
      printf '%s' '{"databases":[{"key":"k","filename":"k.sqlite3","size_bytes":2,"size_mb":0.1,"updated_at":"u","download_url":"/files/k.sqlite3","description":"d"}],"min_client_version":"0.2"}' >"$dir/catalog"
      printf '%s' '{"designator":"D","unknown_object":{"price":null,"has_model":null,"offers":5},"unknown_array":[{"qty":1.5,"qty":"x"}],"price":[{"qty":1,"price":1},{"qFrom":10,"price":0.5,"u":{"qty":1,"qty":2},"u":0}],"attributes":{"R":"10k","n":5},"offers":[{"source":"mouser","pn":"p","url":null,"u":{"pn":1,"pn":2},"u":0},{"pn":"q"}],"has_model":true}' >"$dir/detail"
      printf '%s' '{"session":{"id":"s","user":{"id":1,"id":2}},"user":{"id":"u1","email":"e","x":{"email":null,"email":5},"name":"A","image":null}}' >"$dir/session"
      printf '%s' '{"version":"0.4.0","notes":"n","pub_date":null,"platforms":{"darwin-aarch64":{"url":1,"url":2},"linux-x86_64":{"url":"https://r/p.tar.gz","signature":"c2lnCg==","x":{"url":null,"url":null}}}}' >"$dir/release"
      ;;
    sexpr_scan)
      printf '%s' '(kicad_symbol_lib (version 20211123) (symbol "R1" (property "Reference" "R" (at 0 0 0)) (symbol "R1_0_1")))' >"$dir/symbol"
      printf '%s' '(sym_lib_table (version 7) (lib (name "x")(type "KiCad")(uri "${KIPRJMOD}/x.kicad_sym")(options "")(descr "")))' >"$dir/table"
      ;;
    fts_query)
      printf '%s' '10k 0402 "lm358" mcp* mfr:ti C2040 c0402' >"$dir/words"
      ;;
  esac
  echo "$dir"
}

pids=()
for target in "${TARGETS[@]}"; do
  corpus="$(seeds "$target")"
  (
    cd "$BUILD"
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "./${target}_fuzz" --seconds "$SECONDS_EACH" --seed "${SEED:-1}" "$corpus" >"$BUILD/$target.out" 2>&1
    rc=$?
    echo "== $target (exit $rc): $(tail -n 1 "$BUILD/$target.out")"
    exit $rc
  ) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
