#!/bin/bash
# Hand-run bounds of the content pass on hostile media (not run by CI).
#
# Writes the media of tools/kxscan/hostile-content.py (the first 512 bytes of
# a camera JPEG repeated over 18 and 64 MiB next to random bytes of the same
# sizes, headers claiming far more than the medium at every sector) and runs
# `kxscan scan IMAGE --sink null` on each, printing the seconds, the finds and
# the bytes written. The bounds to hold: a repeated header within 5 times the
# time of random bytes of its size; the bytes written within twice the medium.
#
# usage: tools/kxscan/bench-content.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-content.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
SAMPLES=$ROOT/../shared/corpus/format-samples
[ -x "$KXSCAN" ] || { echo "not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
[ -f "$SAMPLES/Canon.jpg" ] || { echo "missing the corpus: $SAMPLES" >&2; exit 1; }
[ -f "$WORK/jpeg-64m.img" ] ||
    python3 "$ROOT/tools/kxscan/hostile-content.py" "$WORK" "$SAMPLES/Canon.jpg" "$SAMPLES/ExifTool.tif" "$SAMPLES"

printf '%-14s %10s %8s %14s %14s\n' image seconds finds bytes_written medium
for image in random-18m jpeg-18m random-64m jpeg-64m wav-1m tiff-16m heads-16m; do
    json=$("$KXSCAN" scan "$WORK/$image.img" --sink null 2>/dev/null || true)
    printf '%-14s %10s %8s %14s %14s\n' "$image" \
        "$(sed -n 's/.*"seconds":\([0-9.]*\).*/\1/p' <<<"$json")" \
        "$(sed -n 's/.*"finds_offered":\([0-9]*\).*/\1/p' <<<"$json")" \
        "$(sed -n 's/.*"bytes_written":\([0-9]*\).*/\1/p' <<<"$json")" \
        "$(stat -c %s "$WORK/$image.img")"
done
