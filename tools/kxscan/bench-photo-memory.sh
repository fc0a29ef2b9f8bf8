#!/bin/bash
# Hand-run peak memory of the photo checks (not run by CI).
#
# Makes, once, in WORK_DIR, eight valid progressive photos of 7000 x 5000
# pixels (cjpeg, 4:4:4, about 21 MB each, 200 MiB of coefficients each) from
# random pixels, and an image holding them between random bytes. Then scans
# it with every core and pinned to two cores (`taskset -c 0,1`) and prints
# the seconds, the peak resident memory and what was saved whole: the peak
# stays under one budget (512 MiB) whatever the cores, and every photo is
# whole.
#
# usage: tools/kxscan/bench-photo-memory.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-photo-memory.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
[ -x "$KXSCAN" ] || { echo "not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
for tool in cjpeg djpeg taskset; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
mkdir -p "$WORK"
trap 'rm -rf "$WORK/out"' EXIT

image=$WORK/photos-8.img
if [ ! -f "$image" ]; then
    echo "== making the photos in $WORK" >&2
    for i in 1 2 3 4 5 6 7 8; do
        { printf 'P6\n7000 5000\n255\n'; head -c $((7000 * 5000 * 3)) /dev/urandom; } |
            cjpeg -progressive -quality 40 -sample 1x1 >"$WORK/photo$i.jpg"
        djpeg -scale 1/8 "$WORK/photo$i.jpg" >/dev/null
    done
    /usr/bin/python3 - "$image.tmp" "$WORK" <<'EOF'
import os, sys
path, folder = sys.argv[1], sys.argv[2]
with open(path, "wb") as out:
    out.write(os.urandom(8192))
    for i in range(1, 9):
        out.write(open(os.path.join(folder, "photo%d.jpg" % i), "rb").read())
        out.write(bytes(-out.tell() % 512))
        out.write(os.urandom(4096))
EOF
    mv "$image.tmp" "$image"
fi

printf '%-10s %8s %8s %6s\n' cores seconds peak_MB whole
for cores in all 2; do
    pin=()
    [ "$cores" = all ] || pin=(taskset -c 0,1)
    rm -rf "$WORK/out"
    /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "${pin[@]}" "$KXSCAN" scan "$image" --out "$WORK/out" >/dev/null 2>&1 || true
    read -r seconds kb <"$WORK/time.txt"
    whole=$(find "$WORK/out" -type f ! -name '*.partial.*' | wc -l)
    printf '%-10s %8s %8d %6s\n' "$cores" "$seconds" $((kb / 1024)) "$whole"
done
