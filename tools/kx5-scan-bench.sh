#!/bin/bash
# Hand-run benchmark (not run by CI): the recovery program's window scans a
# 1 GiB image under a virtual display, and kxscan scans the same image, in
# alternating rounds; prints every time, the medians and their ratio. The
# window should take at most 1.15 times kxscan's time (the interface must not
# slow the engine). Single runs of either vary by a tenth, hence the rounds.
#
# The image: Debian's forensics-samples vfat image (package
# forensics-samples-vfat) repeated up to the size, the rest random bytes.
#
# usage: tools/kx5-scan-bench.sh [BUILD_DIR]
#   SIZE_MIB=1024   image size
#   ROUNDS=5        runs of each
#   IMAGE_FILE=     an image to scan instead (e.g. tools/kxscan/bench-photos.sh's photo card)
# Needs: KX5, recovery_ui_tests and kxscan built; Xvfb, xdotool, ImageMagick.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
SIZE_MIB=${SIZE_MIB:-1024}
ROUNDS=${ROUNDS:-5}
KXSCAN=$BUILD/tools/kxscan/kxscan
TESTS=$BUILD/recovery-ui/recovery_ui_tests
SAMPLE=/usr/share/forensics-samples/fs.vfat.xz

for f in "$KXSCAN" "$TESTS" "$BUILD/apps/KX5/KX5"; do
    [ -x "$f" ] || { echo "not built: $f" >&2; exit 1; }
done
[ -f "$SAMPLE" ] || { echo "missing $SAMPLE (package forensics-samples-vfat)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/kx5-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
IMAGE=${IMAGE_FILE:-$WORK/bench.img}
if [ -z "${IMAGE_FILE:-}" ]; then
    xz -dc "$SAMPLE" > "$WORK/fs.vfat"
    : > "$IMAGE"
    while [ $(( $(stat -c %s "$IMAGE") + $(stat -c %s "$WORK/fs.vfat") )) -le $(( SIZE_MIB * 1048576 )) ]; do
        cat "$WORK/fs.vfat" >> "$IMAGE"
    done
    rest=$(( SIZE_MIB * 1048576 - $(stat -c %s "$IMAGE") ))
    head -c "$rest" /dev/urandom >> "$IMAGE"
    rm "$WORK/fs.vfat"
fi
SIZE_MIB=$(( $(stat -c %s "$IMAGE") >> 20 ))
cat "$IMAGE" > /dev/null  # warm the page cache for both runs
# Both runs write their finds (about half the image): each starts with no
# dirty pages waiting, so neither is throttled by the other's writeback.
kxscan_times=()
window_times=()
for round in $(seq "$ROUNDS"); do
    sync
    start=$(date +%s.%N)
    # Exit status 3: some finds kept as partial.
    "$KXSCAN" scan "$IMAGE" --out "$WORK/kxscan" > /dev/null 2>&1 || [ $? -eq 3 ]
    end=$(date +%s.%N)
    kxscan_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
    rm -rf "$WORK/kxscan"
    sync
    window_s=$(KX_BENCH_IMAGE="$IMAGE" xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
        "$TESTS" --gtest_filter='KX5ScanSaveProgramTest.BenchScanTime' 2>&1 |
        sed -n 's/^window scan seconds: //p')
    [ -n "$window_s" ] || { echo "the window's run failed" >&2; exit 1; }
    window_times+=("$window_s")
    printf 'round %d    kxscan %.2f s    window %.2f s\n' "$round" "${kxscan_times[-1]}" "$window_s"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
kxscan_s=$(median "${kxscan_times[@]}")
window_s=$(median "${window_times[@]}")
printf 'image      %d MiB, %d rounds\nkxscan     %.2f s (median)\nwindow     %.2f s (median)\nratio      %.3f (at most 1.15)\n' \
    "$SIZE_MIB" "$ROUNDS" "$kxscan_s" "$window_s" "$(awk -v w="$window_s" -v k="$kxscan_s" 'BEGIN { print w / k }')"
