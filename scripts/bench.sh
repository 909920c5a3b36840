#!/usr/bin/env bash
# Installs what the storage benchmark needs, builds it (Release, no sanitizers, without the GUI)
# and runs it. Arguments go to the benchmark: `scripts/bench.sh --million` adds N = 1,000,000,
# `scripts/bench.sh 5000` runs that size alone. Results: bench/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# SQLite and Berkeley DB 5.3, which only the benchmark uses.
missing=()
for p in libsqlite3-dev libdb5.3-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=OFF -DQV_GUI=OFF \
      -DQV_BENCH=ON
cmake --build build-bench --target qvbench -j2
build-bench/bench/qvbench "$@"
