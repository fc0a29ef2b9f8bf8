#!/bin/sh
# Builds the fileinf fuzz targets with clang (libFuzzer, ASan, UBSan) in their
# own build directory and runs each for a number of seconds.
#
#   scripts/fuzz-fileinf.sh [seconds] [build-dir] [targets...]
#
# Targets: identify, tiff, jpeg, archive (all by default). Seeds come from the shared
# corpus; new inputs collect in <build-dir>/fuzz-corpus-<target> and crashing
# inputs in <build-dir>/fuzz-artifacts. Exits non-zero on a crash.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-fuzz}
[ $# -ge 2 ] && shift 2 || shift $#
targets=${*:-identify tiff jpeg archive}
seeds=${KX_CORPUS_DIR:-$root/../shared/corpus}/format-samples

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON >/dev/null
for target in $targets; do
    ninja -C "$build" "fileinf_fuzz_$target"
done

mkdir -p "$build/fuzz-artifacts"
for target in $targets; do
    corpus="$build/fuzz-corpus-$target"
    mkdir -p "$corpus"
    set -- "$corpus"
    [ -d "$seeds" ] && set -- "$@" "$seeds"
    echo "fuzzing $target for ${seconds}s"
    "$build/fileinf/fileinf_fuzz_$target" -max_total_time="$seconds" -max_len=65536 \
        -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-artifacts/$target-" \
        -print_final_stats=1 "$@" 2>"$build/fuzz-$target.log" || {
        tail -n 60 "$build/fuzz-$target.log"
        exit 1
    }
    grep -E '^stat::number_of_executed_units' "$build/fuzz-$target.log" || true
done
