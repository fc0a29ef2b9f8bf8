#!/usr/bin/env bash
# Builds the fuzz targets listed in scripts/fuzzers.txt with clang (libFuzzer,
# ASan, UBSan) in their own build directory and runs each for a number of seconds.
#
#   scripts/fuzz-fileinf.sh [seconds] [build-dir] [names...]
#
# All listed targets by default. Seeds come from the shared corpus (and, for the
# FAT decoders, a small image made with mkfs.vfat; for image decoding, a small
# file of each format made by imaging_fuzz_seeds); new inputs collect in
# <build-dir>/fuzz-corpus-<name> and crashing inputs in <build-dir>/fuzz-artifacts.
# Targets run side by side, as many at a time as there are processors.
# Exits non-zero on a crash.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-fuzz}
[ $# -ge 2 ] && shift 2 || shift $#
named=$*
seeds=${KX_CORPUS_DIR:-$root/../shared/corpus}/format-samples
table=$(grep -v '^\s*#' "$root/scripts/fuzzers.txt" | awk 'NF == 3')

selected() {
    [ -z "$named" ] && return 0
    for n in $named; do [ "$n" = "$1" ] && return 0; done
    return 1
}

# Light optimisation and line tables only: quick to build, and crash reports
# still name file and line. The whole tree is built with ASan and UBSan, so the
# test command runs its sanitized tests in it too.
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON -DKX_SANITIZE=address,undefined \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" >/dev/null
targets=$(echo "$table" | while read -r name target exe; do
    if selected "$name"; then echo "$target"; fi; done)
# shellcheck disable=SC2086
ninja -C "$build" $targets

mkdir -p "$build/fuzz-artifacts"

# Runs one target for the given seconds; prints its log's end on a crash.
fuzz_one() {
    local name=$1 exe=$2 corpus="$build/fuzz-corpus-$1"
    local dirs=("$corpus")
    [ -d "$seeds" ] && dirs+=("$seeds")
    echo "fuzzing $name for ${seconds}s"
    if ! LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
        "$build/$exe" -max_total_time="$seconds" -max_len=65536 \
        -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-artifacts/$name-" \
        -print_final_stats=1 "${dirs[@]}" >"$build/fuzz-$name.out" 2>"$build/fuzz-$name.log"; then
        echo "fuzz target $name failed:"
        tail -n 60 "$build/fuzz-$name.log"
        return 1
    fi
    grep -E '^stat::number_of_executed_units' "$build/fuzz-$name.log" | sed "s/^/$name: /" || true
}

# Seeds first (quick), then the runs.
runs=()
while read -r name target exe; do
    selected "$name" || continue
    corpus="$build/fuzz-corpus-$name"
    mkdir -p "$corpus"
    if [ "$name" = fat ] && command -v mkfs.vfat >/dev/null && [ ! -e "$corpus/seed-fat12.img" ]; then
        mkfs.vfat -C "$corpus/seed-fat12.img" 64 >/dev/null 2>&1 || true
    fi
    # A small file of each image format, in the shape the target reads.
    if [ "$name" = imaging ] && [ ! -e "$corpus/seed-gif" ]; then
        { ninja -C "$build" imaging_fuzz_seeds >/dev/null && "$build/imaging/imaging_fuzz_seeds" "$corpus"; } ||
            echo "some imaging seeds are missing" >&2
    fi
    runs+=("$name $exe")
done <<< "$table"

jobs_max=$(nproc)
failed=0
running=0
for run in "${runs[@]}"; do
    if [ "$running" -ge "$jobs_max" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    # shellcheck disable=SC2086
    fuzz_one $run &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
