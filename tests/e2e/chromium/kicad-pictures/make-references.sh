#!/usr/bin/env bash
# Plots the reference pictures of kicad-pictures.test.mjs with KiCad 9's
# kicad-cli (tools/kicad-corpus/fetch.sh cli): each fixture footprint with all
# its layers (kicad/all/NAME.svg, KiCad's own stacking) and one layer at a
# time (kicad/LAYER/NAME.svg) for the layers the test compares. Run it again
# after changing a fixture and commit the pictures; the test needs no KiCad.
set -euo pipefail
cd "$(dirname "$0")"
# fixture | layers compared one at a time
CASES=(
  "Chamfered|F.Cu F.Mask F.Paste"
  "InnerCopper|In1.Cu In2.Cu In30.Cu"
  "ExposedPad|F.Cu F.Paste F.Fab"
)
rm -rf kicad
for row in "${CASES[@]}"; do
  name=${row%%|*}
  mkdir -p kicad/all
  kicad-cli fp export svg --fp "$name" -o kicad/all fixtures.pretty >/dev/null
  for layer in ${row#*|}; do
    mkdir -p "kicad/$layer"
    kicad-cli fp export svg --fp "$name" --layers "$layer" -o "kicad/$layer" fixtures.pretty >/dev/null
  done
done
# The plot date in each title would change every picture on every run.
sed -i 's/ date [0-9/]* [0-9:]* / /' kicad/*/*.svg
