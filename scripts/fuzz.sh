#!/usr/bin/env bash
# Fuzzes the readers of outside files: installs clang when it is missing, builds the targets of
# fuzz/ with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz, and runs
# each until it has used SECONDS of CPU time (default 60; user and system time, as a busy machine
# stretches the wall time), one after another, at the lowest priority. A run that is repeated
# goes on from the corpus that the last one grew.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#                         targets: tree database journal layout store dib bmp text picture
#
# New inputs collect in build-fuzz/fuzz/work/TARGET (outside the repository); an input that
# fails is written to build-fuzz/fuzz/failures/TARGET/ and ends the run. Keep it as a regression
# input in fuzz/regressions/TARGET/ with the fix (fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
all=(tree database journal layout store dib bmp text picture)
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  if [[ ! " ${all[*]} " =~ " $t " ]]; then
    echo "unknown target $t (targets: ${all[*]})" >&2
    exit 2
  fi
done

scripts/setup.sh clang libclang-rt-14-dev
# Optimised, with the assertions kept: a broken invariant is a finding too.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_GUI=ON
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

# Whether process $1 still runs and has used less than $2 CPU seconds (user and system).
runs_below() {
  awk -v hz="$(getconf CLK_TCK)" -v most="$2" '{ exit !($3 != "Z" && ($14 + $15) / hz < most) }' \
    "/proc/$1/stat" 2>/dev/null
}

# The targets hand every input to the readers as files: keep them in memory when possible.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

for t in "${targets[@]}"; do
  work="build-fuzz/fuzz/work/$t"
  failures="build-fuzz/fuzz/failures/$t"
  mkdir -p "$work" "$failures"
  inputs=("$work" "fuzz/corpus/$t")
  [ -d "fuzz/regressions/$t" ] && inputs+=("fuzz/regressions/$t")
  options=()
  [ -f "fuzz/$t.dict" ] && options+=(-dict="fuzz/$t.dict")
  # The picture target's decoders (Qt's) are not instrumented: every seed stays to be mutated.
  [ "$t" = picture ] && options+=(-keep_seed=1)
  echo "== $t: $seconds CPU seconds"
  nice -n 19 "build-fuzz/fuzz/fuzz_$t" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$failures/" "${options[@]}" "${inputs[@]}" &
  fuzzer=$!
  while runs_below "$fuzzer" "$seconds"; do sleep 2; done
  kill -INT "$fuzzer" 2>/dev/null || true
  status=0
  wait "$fuzzer" || status=$?
  # libFuzzer ends with 72 when interrupted; anything else is a finding or a broken run.
  [ "$status" -eq 72 ] || exit "$status"
done
