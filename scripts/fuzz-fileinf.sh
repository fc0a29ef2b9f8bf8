#!/bin/sh
# Builds the fileinf fuzz target with clang (libFuzzer, ASan, UBSan) in its own
# build directory and runs it for a number of seconds.
#
#   scripts/fuzz-fileinf.sh [seconds] [build-dir]
#
# Seeds come from the shared corpus; new inputs collect in <build-dir>/fuzz-corpus
# and crashing inputs in <build-dir>/fuzz-artifacts. Exits non-zero on a crash.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-fuzz}
seeds=${KX_CORPUS_DIR:-$root/../shared/corpus}/format-samples

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON >/dev/null
ninja -C "$build" -j4 fileinf_fuzz

mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts"
set -- "$build/fuzz-corpus"
[ -d "$seeds" ] && set -- "$@" "$seeds"
exec "$build/fileinf/fileinf_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz-artifacts/" -print_final_stats=1 "$@"
