#!/usr/bin/env bash
# Line coverage of the readers reached by the fuzz inputs: builds the targets in their replay
# form with clang's source-based coverage in build-cov, replays the seeds, the regression inputs
# and the corpora that scripts/fuzz.sh grew (build-fuzz/fuzz/work), and prints llvm-cov's report
# of each target's reader sources.
#
#   fuzz/coverage.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
all=(tree database journal layout store dib bmp text picture)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

scripts/setup.sh clang llvm
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B build-cov -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DQV_GUI=ON \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build build-cov --target "${targets[@]/#/fuzz_}" >/dev/null

# The sources whose lines each target is meant to reach.
declare -A sources=(
  [tree]="engine/cbt/(cursor|node|insert|delete|handle|check)\.cc"
  [database]="engine/isam/[a-z]+\.cc"
  [journal]="engine/isam/(journal|rebuild|database)\.cc"
  [layout]="app/model/definitions/(layout|layout_file|font_block|form_fields)\.cc"
  [store]="app/model/bitmaps/(bitmap_store|store_format)\.cc"
  [dib]="app/model/bitmaps/dib\.cc"
  [bmp]="app/model/bitmaps/bmp_file\.cc"
  [text]="app/model/transfer/(csv|delimited|text_records)\.cc"
  [picture]="app/drawing/picture_files\.cc|app/model/bitmaps/(bmp_file|dib)\.cc"
)
export TMPDIR="${TMPDIR:-/tmp}"
for t in "${targets[@]}"; do
  profiles="build-cov/fuzz/profiles/$t"
  rm -rf "$profiles" && mkdir -p "$profiles"
  inputs=("fuzz/corpus/$t")
  for d in "fuzz/regressions/$t" "build-fuzz/fuzz/work/$t"; do [ -d "$d" ] && inputs+=("$d"); done
  LLVM_PROFILE_FILE="$profiles/%p.profraw" nice -n 19 "build-cov/fuzz/fuzz_$t" "${inputs[@]}" >/dev/null
  llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
  echo "== $t"
  llvm-cov report "build-cov/fuzz/fuzz_$t" -instr-profile="$profiles/merged.profdata" |
    grep -E "^(Filename|${sources[$t]}) "
done
