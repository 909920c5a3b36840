#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Until the program lands: the sample database, made and shown with qvtool.
cmake --build build-run --target qvtool make_picture
examples/make_sample.sh build-run build-run/sample
build-run/tools/qvtool/qvtool info build-run/sample/sample
build-run/tools/qvtool/qvtool list build-run/sample/sample
