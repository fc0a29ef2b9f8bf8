#!/bin/bash
# Hand-run bounds of the file-system pass on hostile media (not run by CI).
#
# Writes the media of tools/kxscan/hostile-images.py (deep folder nests, master
# boot records sharing one extended chain, self-naming directory starts in
# every second sector, an impossible root size) and a 128 MiB FAT32 card, then
# runs `kxscan scan IMAGE --fs --layout-mode M --out DIR` in each layout mode
# and prints kxscan's seconds, peak memory and the files it wrote. The bounds
# to hold: a 32 MiB hostile image in any mode within 10 s and 256 MB; 2,000
# nested levels with 5,000 files within 10 s.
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

printf '%-18s %-5s %9s %12s %8s  %s\n' image mode seconds peak_mb files exit
for image in nested-2000 nested-30000 mbr-chain self-dirs root-65535 card-128m; do
    for mode in 0 1 2; do
        rm -rf "$WORK/out"
        set +e
        json=$("$KXSCAN" scan "$WORK/$image.img" --fs --layout-mode $mode --out "$WORK/out" 2>/dev/null)
        status=$?
        set -e
        seconds=$(sed -n 's/.*"seconds":\([0-9.]*\).*/\1/p' <<<"$json")
        peak=$(sed -n 's/.*"peak_memory_kb":\([0-9]*\).*/\1/p' <<<"$json")
        files=$(find "$WORK/out" -type f 2>/dev/null | wc -l)
        printf '%-18s %-5s %9s %12s %8s  %s\n' "$image" "$mode" "$seconds" "$(( ${peak:-0} / 1024 ))" "$files" "$status"
    done
done
