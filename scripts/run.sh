#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The sample database, made with qvtool when there is none (what the user changed in it stays),
# and shown.
cmake --build build-run --target qvtool make_picture
if [ ! -f build-run/sample/sample.qv ] || [ ! -f build-run/sample/sample.DB ] ||
   [ ! -f build-run/sample/sample.IDX ]; then
  examples/make_sample.sh build-run build-run/sample
fi
build-run/tools/qvtool/qvtool info build-run/sample/sample
build-run/tools/qvtool/qvtool list build-run/sample/sample
# The program, on the sample database when there is one.
cmake --build build-run --target quorvane
for sample in build-run/sample/*.qv; do
  if [ -f "$sample" ]; then exec build-run/app/shell/quorvane "$sample"; fi
done
exec build-run/app/shell/quorvane
