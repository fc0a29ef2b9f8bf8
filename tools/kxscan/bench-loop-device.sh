#!/bin/bash
# Hand-run timings of a healthy card read through a loop device (not run by CI;
# needs root, mkfs.vfat and mtools).
#
# A FAT32 card of SIZE_MIB (default 2048) holding PHOTOS noise photos made with
# ImageMagick (default 200) and random bytes after them, scanned by
# `kxscan scan --sink null` as the image file and through a read-only loop
# device over it, in alternating rounds (ROUNDS, default 5), each from a cold
# cache (`echo 3 > drop_caches`) unless WARM=1; then `kxscan read` of the loop
# device against `dd bs=1M iflag=direct`. Prints the median seconds of each and
# the ratios (the loop device should take at most 1.2 times the file, and
# `kxscan read` at most 1.2 times dd).
#
# usage: tools/kxscan/bench-loop-device.sh [BUILD_DIR] [WORK_DIR]
#        SIZE_MIB=2048 PHOTOS=200 ROUNDS=5 WARM=0 SECTOR=512
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-loop.XXXXXX)}
mkdir -p "$WORK"
KXSCAN=$BUILD/tools/kxscan/kxscan
SIZE_MIB=${SIZE_MIB:-2048}
PHOTOS=${PHOTOS:-200}
ROUNDS=${ROUNDS:-5}
WARM=${WARM:-0}
SECTOR=${SECTOR:-512}
[ -x "$KXSCAN" ] || { echo "not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
for tool in mkfs.vfat mcopy convert losetup dd bc; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

now() { date +%s.%N; }
cold() { [ "$WARM" = 1 ] || { sync; echo 3 > /proc/sys/vm/drop_caches; }; }
seconds() { local start; cold; start=$(now); "$@" >/dev/null 2>&1 || true; echo "$(now) - $start" | bc; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

card=$WORK/card.img
if [ ! -f "$card" ]; then
    echo "making a $SIZE_MIB MiB card of $PHOTOS photos in $WORK" >&2
    truncate -s "${SIZE_MIB}M" "$card"
    mkfs.vfat -F 32 "$card" >/dev/null
    mkdir -p "$WORK/photos"
    for i in $(seq 1 "$PHOTOS"); do
        photo=$WORK/photos/IMG_$(printf %04d "$i").JPG
        convert -size 1024x768 -seed "$i" plasma:fractal -quality 92 "$photo"
        mcopy -i "$card" "$photo" ::
    done
    # Random bytes over the second half: data to read, few finds.
    dd if=/dev/urandom of="$card" bs=1M seek=$((SIZE_MIB / 2)) count=$((SIZE_MIB / 2 - 1)) conv=notrunc \
        status=none
fi

loop=$(losetup -f --show -r -b "$SECTOR" "$card")
trap 'losetup -d "$loop"' EXIT
echo "card $card through $loop ($SECTOR-byte sectors), $ROUNDS rounds, $([ "$WARM" = 1 ] && echo warm || echo cold)"

file_times=() loop_times=() read_times=() dd_times=()
for _ in $(seq 1 "$ROUNDS"); do
    file_times+=("$(seconds "$KXSCAN" scan "$card" --sink null)")
    loop_times+=("$(seconds "$KXSCAN" scan "$loop" --sink null)")
    read_times+=("$(seconds "$KXSCAN" read "$loop")")
    dd_times+=("$(seconds dd if="$loop" of=/dev/null bs=1M iflag=direct)")
done
file=$(printf '%s\n' "${file_times[@]}" | median)
viaLoop=$(printf '%s\n' "${loop_times[@]}" | median)
read=$(printf '%s\n' "${read_times[@]}" | median)
dd=$(printf '%s\n' "${dd_times[@]}" | median)
printf 'kxscan scan, file:         %6.2f s\n' "$file"
printf 'kxscan scan, loop device:  %6.2f s  (%.2fx the file)\n' "$viaLoop" "$(echo "$viaLoop / $file" | bc -l)"
printf 'kxscan read, loop device:  %6.2f s  (%.2fx dd)\n' "$read" "$(echo "$read / $dd" | bc -l)"
printf 'dd bs=1M iflag=direct:     %6.2f s\n' "$dd"
