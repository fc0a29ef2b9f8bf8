#!/bin/bash
# Hand-run benchmark of the file-system pass on large, mostly empty cards (not
# run by CI): sparse FAT32 images of SIZES GiB (default "4 8 32") made with
# mkfs.vfat, holding a folder of real photos (forensics-samples) of which two
# are deleted. For each, kxscan scan --fs --out DIR and tsk_recover -e DIR run
# alternately ROUNDS times (default 3) on a warm page cache; the medians of
# their wall seconds and their ratio (kxscan / tsk_recover) are printed, with
# kxscan's peak memory. Both must give back the same bytes. A sparse file's
# holes are blank without a read; with LOOP=1 (as root) both read the card
# through a read-only loop device instead, which tells no holes, as a card
# in a reader does not.
#
# usage: [SIZES="4 8 32"] [ROUNDS=3] [LOOP=1] tools/kxscan/bench-empty-cards.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-emptybench.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
PHOTOS=/usr/share/forensics-samples/original-files
SIZES=${SIZES:-4 8 32}
ROUNDS=${ROUNDS:-3}
LOOP=${LOOP:-0}
export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1

[ -x "$KXSCAN" ] || { echo "not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
command -v tsk_recover >/dev/null || { echo "tsk_recover is not installed" >&2; exit 1; }
[ -d "$PHOTOS/pic1" ] || { echo "needs forensics-samples-files ($PHOTOS)" >&2; exit 1; }
mkdir -p "$WORK"
loop=
trap '[ -n "$loop" ] && losetup -d "$loop"; rm -rf "$WORK"/out-* "$WORK"/card-*.img' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { local start=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; echo "$(date +%s.%N) - $start" | bc -l; }

printf '%-8s %12s %12s %8s %12s\n' card kxscan_s tsk_s ratio kxscan_kb
for size in $SIZES; do
    card=$WORK/card-$size.img
    truncate -s "${size}G" "$card"
    mkfs.vfat -F 32 "$card" >/dev/null
    mmd -i "$card" ::/DCIM ::/DCIM/100CARD
    for photo in "$PHOTOS"/pic1/*.jpg "$PHOTOS"/pic1/*.JPG "$PHOTOS"/pic2/*.jpg; do
        mcopy -i "$card" "$photo" ::/DCIM/100CARD/
    done
    mdel -i "$card" ::/DCIM/100CARD/debian_logo.jpg ::/DCIM/100CARD/d-debian.jpg
    cat "$card" >/dev/null  # page cache warm
    medium=$card
    if [ "$LOOP" = 1 ]; then
        loop=$(losetup -f --show -r "$card")
        medium=$loop
    fi
    kx=() tsk=()
    for round in $(seq "$ROUNDS"); do
        rm -rf "$WORK/out-kx" "$WORK/out-tsk"
        kx+=("$(seconds "$KXSCAN" scan "$medium" --fs --out "$WORK/out-kx")")
        tsk+=("$(seconds tsk_recover -e "$medium" "$WORK/out-tsk")")
    done
    # Deleted names differ in their lost first character ('?' and '_'): contents are compared.
    sums() { (cd "$1" && find . -type f -exec md5sum {} + | awk '{ print $1 }' | sort); }
    [ "$(sums "$WORK/out-kx")" = "$(sums "$WORK/out-tsk")" ] ||
        echo "  $size GiB: kxscan and tsk_recover gave back different files" >&2
    rm -rf "$WORK/out-kx"
    memory=$("$KXSCAN" scan "$medium" --fs --out "$WORK/out-kx" 2>/dev/null | sed -n 's/.*"peak_memory_kb":\([0-9]*\).*/\1/p')
    if [ -n "$loop" ]; then
        losetup -d "$loop"
        loop=
    fi
    k=$(printf '%s\n' "${kx[@]}" | median)
    t=$(printf '%s\n' "${tsk[@]}" | median)
    printf '%-8s %12.2f %12.2f %8.2f %12s\n' "${size}GiB" "$k" "$t" "$(echo "$k / $t" | bc -l)" "$memory"
    rm -f "$card"
done
