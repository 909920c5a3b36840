#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-run --target tree_tour
build-run/examples/tree_tour
