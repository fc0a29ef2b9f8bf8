#!/bin/bash
# Hand-run speed of the content pass on photos (not run by CI).
#
# Makes, once, in WORK_DIR:
#   photo-card.img  a FAT32 card (4 KiB clusters) that held about 540 MB of
#                   phone photos (the Debian forensics samples' photos, and
#                   lossless transforms of them by jpegtran, a few of them
#                   progressive), every one deleted again with mtools;
#   random-1g.img   1 GiB of random bytes with 20 of those photos at
#                   512-byte aligned offsets;
# and takes further images given in EXTRA_IMAGES (e.g. the carve comparison
# image). For each image, from the page cache, it prints side by side: the
# seconds and CPU% of `kxscan scan IMAGE --sink null`, the same pinned to one
# core (`taskset -c 0`, so its proofs run on one worker), and the seconds of
# `cat IMAGE`; then whether both scans wrote the same finds (md5 of the tree
# each wrote with --out, names and bytes).
#
# usage: tools/kxscan/bench-photos.sh [BUILD_DIR] [WORK_DIR]
#   EXTRA_IMAGES="a.img b.img"   more images to time
#   COMPARE=0                    skip the md5 comparison
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-photos.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
PHOTOS=/usr/share/forensics-samples/original-files
COMPARE=${COMPARE:-1}
[ -x "$KXSCAN" ] || { echo "not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
[ -d "$PHOTOS/pic1" ] || { echo "missing $PHOTOS (Debian package forensics-samples-files)" >&2; exit 1; }
for tool in jpegtran mkfs.vfat mcopy mdel taskset; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
mkdir -p "$WORK"
trap 'rm -rf "$WORK/out-"*' EXIT

make_photos() {
    local dir=$WORK/photos
    [ -f "$dir/.done" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    local n=0
    for photo in $(find "$PHOTOS" -iname '*.jp*g' -size +10k | sort); do
        local base
        base=$(basename "$photo" | sed 's/\.[^.]*$//')
        cp "$photo" "$dir/$base.jpg"
        for t in "-rotate 90" "-rotate 180" "-rotate 270" "-flip horizontal" "-transpose" "-progressive"; do
            n=$((n + 1))
            # shellcheck disable=SC2086
            jpegtran -copy all -trim $t "$photo" >"$dir/$base-$n.jpg"
        done
    done
    touch "$dir/.done"
}

make_card() {
    local card=$WORK/photo-card.img
    [ -f "$card" ] && return
    rm -f "$card.tmp"
    mkfs.vfat -F 32 -s 8 -S 512 -C "$card.tmp" $((600 * 1024)) >/dev/null
    export MTOOLS_SKIP_CHECK=1
    mmd -i "$card.tmp" ::/DCIM
    local round
    for round in 1 2 3 4 5; do
        mmd -i "$card.tmp" "::/DCIM/R$round"
        for photo in "$WORK"/photos/*.jpg; do
            mcopy -i "$card.tmp" "$photo" "::/DCIM/R$round/$(basename "$photo")"
        done
    done
    for round in 1 2 3 4 5; do mdel -i "$card.tmp" "::/DCIM/R$round/*"; done
    mv "$card.tmp" "$card"
}

make_random() {
    local image=$WORK/random-1g.img
    [ -f "$image" ] && return
    /usr/bin/python3 - "$image.tmp" "$WORK/photos" <<'EOF'
import os, random, sys
path, folder = sys.argv[1], sys.argv[2]
rng = random.Random(91)
with open(path, "wb") as out:
    for _ in range(1024):
        out.write(rng.randbytes(1 << 20))
photos = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".jpg"))
with open(path, "r+b") as out:
    for i in range(20):
        out.seek(i * (50 << 20) + rng.randrange(0, 40 << 20) // 512 * 512)
        out.write(open(photos[(i * 7) % len(photos)], "rb").read())
EOF
    mv "$image.tmp" "$image"
}

echo "== making the media in $WORK" >&2
make_photos
make_card
make_random

# Seconds and CPU% of a command, its output dropped.
timed() {
    /usr/bin/time -f "%e %P" -o "$WORK/time.txt" "$@" >/dev/null 2>&1 || true
    cat "$WORK/time.txt"
}

tree_md5() { (cd "$1" && find . -type f -printf '%P\n' | sort | while read -r f; do md5sum "$f"; done) | md5sum | cut -c1-12; }

printf '%-16s %8s | %8s %6s | %8s %6s | %8s | %s\n' image MB scan_s cpu one_core_s cpu cat_s "finds (md5 all cores / one core)"
for image in "$WORK/photo-card.img" "$WORK/random-1g.img" ${EXTRA_IMAGES:-}; do
    cat "$image" >/dev/null
    read -r cs _ <<<"$(timed cat "$image")"
    read -r s p <<<"$(timed "$KXSCAN" scan "$image" --sink null)"
    read -r s1 p1 <<<"$(timed taskset -c 0 "$KXSCAN" scan "$image" --sink null)"
    same=-
    if [ "$COMPARE" = 1 ]; then
        rm -rf "$WORK/out-all" "$WORK/out-one"
        "$KXSCAN" scan "$image" --out "$WORK/out-all" >/dev/null 2>&1 || true
        taskset -c 0 "$KXSCAN" scan "$image" --out "$WORK/out-one" >/dev/null 2>&1 || true
        same="$(find "$WORK/out-all" -type f | wc -l) files $(tree_md5 "$WORK/out-all") / $(tree_md5 "$WORK/out-one")"
        rm -rf "$WORK/out-all" "$WORK/out-one"
    fi
    printf '%-16s %8d | %8s %6s | %8s %6s | %8s | %s\n' "$(basename "$image")" $(($(stat -c %s "$image") >> 20)) \
        "$s" "$p" "$s1" "$p1" "$cs" "$same"
done
