#!/usr/bin/env bash
# Installs what the storage benchmark needs, builds it (Release, no sanitizers, without the GUI)
# and runs it. Arguments go to the benchmark: `scripts/bench.sh --million` adds N = 1,000,000,
# `scripts/bench.sh 5000` runs that size alone. Results: bench/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
# Standard output is the table alone: installing and building report on standard error.
# SQLite and Berkeley DB 5.3, which only the benchmark uses.
scripts/setup.sh libsqlite3-dev libdb5.3-dev >&2

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=OFF -DQV_GUI=OFF \
      -DQV_BENCH=ON >&2
cmake --build build-bench --target qvbench -j2 >&2
build-bench/bench/qvbench "$@"
