#!/usr/bin/env bash
# Remakes the pictures in screenshots/: builds the sanitizer debug
# configuration, runs the test programs labelled "screenshots" (they grab the
# screens into build/debug/screenshots/<area>/) and copies what they made to
# screenshots/<area>/. Pictures in screenshots/ that no test made are listed,
# not removed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
made=build/debug/screenshots
rm -rf "$made"
ctest --preset debug -L screenshots -j "$(nproc)"
shopt -s nullglob
for area_dir in "$made"/*/; do
  area=$(basename "$area_dir")
  mkdir -p "screenshots/$area"
  pictures=("$area_dir"*.png)
  ((${#pictures[@]})) && cp "${pictures[@]}" "screenshots/$area/"
  echo "screenshots: ${#pictures[@]} in screenshots/$area/"
done
for picture in screenshots/*/*.png; do
  [ -e "$made/${picture#screenshots/}" ] || echo "screenshots: not made by any test: $picture"
done
