#!/bin/bash
# Hand-run bounds of the file-system pass on hostile media (not run by CI).
#
# Writes the media of tools/kxscan/hostile-images.py (deep folder nests, master
# boot records sharing one extended chain, self-naming directory starts in
# every second sector, an impossible root size, folders full of deleted
# long-name parts in three sizes) and a 128 MiB FAT32 card, then
# runs `kxscan scan IMAGE --fs` in every layout and volume mode and prints
# kxscan's seconds, peak memory (the block cache included, 128 MiB at most by
# default) and the files it completed. The bounds
# to hold: a 32 MiB hostile image in any mode within 10 s and 256 MB; 2,000
# nested levels with 5,000 files within 10 s; the deleted long-name parts in
# time growing with the card (8 folders about 8 times one).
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
# deep nests written to files as a user would.
printf '%-20s %-6s %-6s %-5s %8s %8s %7s  %s\n' image layout volume sink seconds peak_mb files exit
run() {
    local image=$1 layout=$2 volume=$3 sink=$4 json status seconds peak files
    rm -rf "$WORK/out"
    set +e
    if [ "$sink" = files ]; then
        json=$("$KXSCAN" scan "$WORK/$image.img" --fs --layout-mode "$layout" --volume-mode "$volume" --out "$WORK/out" 2>/dev/null)
    else
        json=$("$KXSCAN" scan "$WORK/$image.img" --fs --layout-mode "$layout" --volume-mode "$volume" --sink null 2>/dev/null)
    fi
    status=$?
    set -e
    seconds=$(sed -n 's/.*"seconds":\([0-9.]*\).*/\1/p' <<<"$json")
    peak=$(sed -n 's/.*"peak_memory_kb":\([0-9]*\).*/\1/p' <<<"$json")
    files=$(sed -n 's/.*"completed":\([0-9]*\).*/\1/p' <<<"$json")
    printf '%-20s %-6s %-6s %-5s %8s %8s %7s  %s\n' "$image" "$layout" "$volume" "$sink" "$seconds" \
        "$(( ${peak:-0} / 1024 ))" "$files" "$status"
}
for image in nested-2000 nested-30000 mbr-chain self-dirs root-65535 deleted-full \
    deleted-names-2048 deleted-names-4096 deleted-names-8x4096 card-128m; do
    for layout in 0 1 2; do
        for volume in 0 1 2; do run $image $layout $volume null; done
    done
done
run nested-2000 1 0 files
run nested-30000 1 0 files
