#!/bin/bash
# Hand-run bounds of the photo check on hostile photos (not run by CI).
#
# Writes the photos of tools/kxscan/hostile-photos.py (frame headers claiming
# 65,500 x 65,500, baseline and progressive; valid grey progressive photos of
# 16,384 x 16,384 with 64 and 694 scans, and the same claiming 32,768 x 32,768;
# one of 4,096 x 4,096 with 694 scans;
# 100 of them in 512 MiB of random bytes) and runs `kxscan scan` on each,
# printing its seconds, its peak memory (/usr/bin/time -v; the block cache
# counts in it) and what it said of the photo. The bounds to hold: at most
# 300 MB and 2 s per photo, in this build and in an AddressSanitizer one.
#
# usage: tools/kxscan/bench-hostile-photos.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-hostile-photos.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
[ -x "$KXSCAN" ] || { echo "not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
command -v cjpeg >/dev/null || { echo "missing cjpeg (libjpeg-turbo-progs)" >&2; exit 1; }
mkdir -p "$WORK"
trap 'rm -rf "$WORK/out"' EXIT
[ -f "$WORK/hostile-100.img" ] || { echo "== making the photos in $WORK (a few minutes)" >&2; /usr/bin/python3 "$ROOT/tools/kxscan/hostile-photos.py" "$WORK"; }

printf '%-14s %9s %8s %8s  %s\n' image photos seconds peak_MB "what kxscan said"
for image in base-65500 prog-65500 prog-16k-64 prog-16k-694 prog-32k-64 prog-32k-694 prog-4k-694 hostile-100; do
    rm -rf "$WORK/out"
    /usr/bin/time -v -o "$WORK/time.txt" "$KXSCAN" scan "$WORK/$image.img" --out "$WORK/out" >/dev/null 2>"$WORK/said.txt" || true
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$WORK/time.txt" | awk -F: '{print $(NF-1)*60 + $NF}')
    peak=$(($(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time.txt") / 1024))
    said=$({ grep -v ' find(s) not saved' "$WORK/said.txt" || true; } | sed 's/.*was not saved whole: //' | sort | uniq -c | head -3 | tr -s ' ' | paste -sd';' -)
    printf '%-14s %9s %8s %8s  %s\n' "$image" "$(find "$WORK/out" -type f 2>/dev/null | wc -l)" "$seconds" "$peak" "${said:-saved whole}"
done
