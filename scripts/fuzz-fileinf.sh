#!/usr/bin/env bash
# Builds the fuzz targets listed in scripts/fuzzers.txt with clang (libFuzzer,
# ASan, UBSan) in their own build directory, then either replays their seeds or
# explores new inputs.
#
#   scripts/fuzz-fileinf.sh replay [build-dir] [names...]
#   scripts/fuzz-fileinf.sh SECONDS [build-dir] [names...]
#
# All listed targets by default. The seeds of a target: its saved seeds in the
# repository (the table's fourth column), the shared corpus's format samples,
# and seeds made here (a small FAT image made with mkfs.vfat; a small file of
# each image format made by imaging_fuzz_seeds).
#
# replay: runs every seed once, in a fixed order, and nothing else: the same
# inputs give the same result on every run. The test command does this.
#
# SECONDS: explores new inputs for that long, from the seeds and from what
# earlier explorations kept in <build-dir>/fuzz-corpus-<name>. An input that
# fails is written to <build-dir>/fuzz-artifacts and copied into the target's
# seeds folder, so that once its fault is mended, committing it makes every
# later replay try it again.
#
# Targets run side by side, as many at a time as there are processors.
# Exits non-zero when an input fails.
set -eu

mode=${1:-replay}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-fuzz}
[ $# -ge 2 ] && shift 2 || shift $#
named=$*
samples=${KX_CORPUS_DIR:-$root/../shared/corpus}/format-samples
table=$(grep -v '^\s*#' "$root/scripts/fuzzers.txt" | awk 'NF == 4')

case "$mode" in
    replay) ;;
    *[!0-9]* | "")
        echo "usage: $0 replay|SECONDS [build-dir] [names...]" >&2
        exit 2
        ;;
esac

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
targets=$(echo "$table" | while read -r name target exe seeds; do
    if selected "$name"; then echo "$target"; fi; done)
# shellcheck disable=SC2086
ninja -C "$build" $targets

mkdir -p "$build/fuzz-artifacts"

# The seeds made here, in <build-dir>/fuzz-made-<name>.
make_seeds() {
    local name=$1 made="$build/fuzz-made-$1"
    mkdir -p "$made"
    if [ "$name" = fat ] && command -v mkfs.vfat >/dev/null && [ ! -e "$made/seed-fat12.img" ]; then
        # No serial number or time of its own: the same image every time.
        mkfs.vfat --invariant -C "$made/seed-fat12.img" 64 >/dev/null 2>&1 || true
    fi
    if [ "$name" = imaging ] && [ ! -e "$made/seed-gif" ]; then
        { ninja -C "$build" imaging_fuzz_seeds >/dev/null && "$build/imaging/imaging_fuzz_seeds" "$made"; } ||
            echo "some imaging seeds are missing" >&2
    fi
}

# Every seed file of a target, one a line, in a fixed order.
seed_files() {
    local name=$1 seeds=$2 dir
    for dir in "$root/$seeds" "$samples" "$build/fuzz-made-$name"; do
        [ -d "$dir" ] && find "$dir" -type f | LC_ALL=C sort
    done
}

# Runs every seed of a target once; prints the log's end on a failure.
replay_one() {
    local name=$1 exe=$2 seeds=$3 files=()
    mapfile -t files < <(seed_files "$name" "$seeds")
    if ! LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
        "$build/$exe" -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-artifacts/$name-" \
        "${files[@]}" >"$build/fuzz-$name.out" 2>"$build/fuzz-$name.log"; then
        echo "fuzz target $name failed on a seed:"
        tail -n 60 "$build/fuzz-$name.log"
        return 1
    fi
    echo "$name: ${#files[@]} seeds replayed"
}

# Explores a target for the given seconds; a failing input becomes a seed.
explore_one() {
    local name=$1 exe=$2 seeds=$3 corpus="$build/fuzz-corpus-$1" dirs=() dir artifact
    mkdir -p "$corpus"
    dirs=("$corpus")
    for dir in "$root/$seeds" "$samples" "$build/fuzz-made-$name"; do
        [ -d "$dir" ] && dirs+=("$dir")
    done
    echo "fuzzing $name for ${mode}s"
    if ! LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
        "$build/$exe" -max_total_time="$mode" -max_len=65536 \
        -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-artifacts/$name-" \
        -print_final_stats=1 "${dirs[@]}" >"$build/fuzz-$name.out" 2>"$build/fuzz-$name.log"; then
        echo "fuzz target $name failed:"
        tail -n 60 "$build/fuzz-$name.log"
        artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$build/fuzz-$name.log" | tail -n 1)
        if [ -n "$artifact" ] && [ -f "$artifact" ]; then
            mkdir -p "$root/$seeds"
            cp "$artifact" "$root/$seeds/"
            echo "$name: the failing input is kept as a seed: $seeds/$(basename "$artifact")"
        fi
        return 1
    fi
    grep -E '^stat::number_of_executed_units' "$build/fuzz-$name.log" | sed "s/^/$name: /" || true
}

runs=()
while read -r name target exe seeds; do
    selected "$name" || continue
    make_seeds "$name"
    runs+=("$name $exe $seeds")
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
    if [ "$mode" = replay ]; then replay_one $run & else explore_one $run & fi
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
