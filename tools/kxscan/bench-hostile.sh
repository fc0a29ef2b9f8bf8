#!/bin/bash
# Hand-run bounds of the file-system pass on hostile media (not run by CI).
#
# Writes the media of tools/kxscan/hostile-images.py (deep folder nests, a wide
# folder, master boot records sharing one extended chain, self-naming directory
# starts in every second sector, an impossible root size, folders full of
# deleted long-name parts in three sizes, folder chains running into one long
# tail) and a 128 MiB FAT32 card, then runs
# `kxscan scan IMAGE --fs` in every layout and volume mode and prints kxscan's
# seconds, peak memory (the block cache included, 128 MiB at
# most by default) and the files it completed; then the nests written to files.
# The bounds to hold: a 32 MiB hostile image in any mode within 10 s and 256 MB;
# 2,000 nested levels with 5,000 files within 10 s; a nest 10,000 or 30,000
# deep written within twice the card on disk, in time and memory linear in it;
# the deleted long-name parts in time growing with the card (8 folders about 8
# times one); the merged folder chains in time about that of reading the tail
# once.
#
# usage: tools/kxscan/bench-hostile.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-hostile.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
export PATH=$PATH:/usr/sbin:/sbin
[ -x "$KXSCAN" ] || { echo "not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
mkdir -p "$WORK"
trap 'rm -rf "$WORK/out"' EXIT

python3 "$ROOT/tools/kxscan/hostile-images.py" "$WORK"
if [ ! -f "$WORK/card-128m.img" ]; then
    truncate -s 128M "$WORK/card-128m.img"
    mkfs.vfat -F 32 -n CARD "$WORK/card-128m.img" >/dev/null
    head -c 3000000 /dev/urandom > "$WORK/photo.bin"
    for i in $(seq 1 20); do mcopy -i "$WORK/card-128m.img" "$WORK/photo.bin" "::/IMG_$i.JPG"; done
fi

# The engine alone (--sink null) in every layout and volume mode, then the
# nests written to files as a user would.
printf '%-20s %-6s %-6s %8s %8s %7s  %s\n' image layout volume seconds peak_mb files exit
run() {
    local image=$1 layout=$2 volume=$3 json status seconds peak files
    set +e
    json=$("$KXSCAN" scan "$WORK/$image.img" --fs --layout-mode "$layout" --volume-mode "$volume" --sink null 2>/dev/null)
    status=$?
    set -e
    seconds=$(sed -n 's/.*"seconds":\([0-9.]*\).*/\1/p' <<<"$json")
    peak=$(sed -n 's/.*"peak_memory_kb":\([0-9]*\).*/\1/p' <<<"$json")
    files=$(sed -n 's/.*"completed":\([0-9]*\).*/\1/p' <<<"$json")
    printf '%-20s %-6s %-6s %8s %8s %7s  %s\n' "$image" "$layout" "$volume" "$seconds" \
        "$(( ${peak:-0} / 1024 ))" "$files" "$status"
}
for image in nested-2000 nested-30000 wide-2000 mbr-chain self-dirs root-65535 deleted-full \
    deleted-names-2048 deleted-names-4096 deleted-names-8x4096 merged-dirs card-128m; do
    for layout in 0 1 2; do
        for volume in 0 1 2; do run $image $layout $volume; done
    done
done

# The nests written to files as a user would, measured from outside: wall time
# and peak memory (/usr/bin/time -v), the bytes the kernel counted as written
# and the bytes on disk, folders included (du), in MB and as a ratio to the
# card; the summary's bytes_written (folders included), within twice the card.
# On disk the deep nests stay within twice the card; nested-2000 and wide-2000
# hold thousands of 64-byte files, each taking a disk block. Time and memory
# grow with the card, not with the square of its depth.
printf '\n%-14s %8s %9s %8s %11s %8s %6s %11s  %s\n' image card_mb seconds peak_mb kernel_mb disk_mb ratio summary_mb exit
deep() {
    local image=$1 log=$WORK/time.log json status card disk kernel
    rm -rf "$WORK/out"
    set +e
    json=$(/usr/bin/time -v -o "$log" "$KXSCAN" scan "$WORK/$image.img" --fs --out "$WORK/out" 2>/dev/null)
    status=$?
    set -e
    card=$(stat -c %s "$WORK/$image.img")
    disk=$(du -s -B1 "$WORK/out" | cut -f1)
    kernel=$(( $(sed -n 's/.*File system outputs: //p' "$log") * 512 ))
    printf '%-14s %8.1f %9s %8d %11.1f %8.1f %6.2f %11.3f  %s\n' "$image" "$(bc -l <<<"$card / 1000000")" \
        "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")" \
        "$(( $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log") / 1024 ))" \
        "$(bc -l <<<"$kernel / 1000000")" "$(bc -l <<<"$disk / 1000000")" "$(bc -l <<<"$disk / $card")" \
        "$(bc -l <<<"$(sed -n 's/.*"bytes_written":\([0-9]*\).*/\1/p' <<<"$json") / 1000000")" "$status"
}
for image in nested-2000 nested-10000 nested-30000 wide-2000; do deep $image; done
