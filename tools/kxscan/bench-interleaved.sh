#!/bin/bash
# Hand-run check of the content pass (and `--fs`) on deleted files laid out two
# at a time in alternating runs of clusters (tools/kxscan/interleaved-card.py),
# not run by CI. For FAT32 cards of 512-byte, 4 KiB and 8 KiB clusters made of
# the forensics samples' files and the corpus's camera JPEGs, prints per mode:
# the JPEGs written whole, how many of them djpeg rejects, the partial JPEGs,
# and every find byte-identical to an original.
#
# usage: [SEED=11] tools/kxscan/bench-interleaved.sh [KXSCAN] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
KXSCAN=${1:-$ROOT/build/tools/kxscan/kxscan}
WORK=${2:-$(mktemp -d /tmp/kxscan-interleaved.XXXXXX)}
ORIGINALS=/usr/share/forensics-samples/original-files
SAMPLES=$ROOT/../shared/corpus/format-samples
[ -x "$KXSCAN" ] || { echo "not built: $KXSCAN" >&2; exit 1; }
[ -d "$ORIGINALS" ] || { echo "missing forensics-samples-files" >&2; exit 1; }

mapfile -t FILES < <( (find "$ORIGINALS" -type f ! -name '*.sh' ! -name '*.ppm' ! -name '*.xcf';
    find "$SAMPLES" -name '*.jpg' -size +6k) | sort | python3 -c '
import random, sys
files = [l.strip() for l in sys.stdin]
random.Random(7).shuffle(files)
print("\n".join(files))')
md5sum "${FILES[@]}" | cut -d" " -f1 | sort -u > "$WORK/originals.md5"

printf '%-8s %-6s %8s %10s %9s %10s %8s\n' cluster mode jpg_whole djpeg_bad jpg_part identical seconds
for cluster in 512 4096 8192; do
    image=$WORK/card-$cluster-${SEED:-11}.img
    [ -f "$image" ] || python3 "$ROOT/tools/kxscan/interleaved-card.py" "$image" "$cluster" "${SEED:-11}" "${FILES[@]}"
    for mode in content fs; do
        out=$WORK/out-$cluster-$mode
        rm -rf "$out"
        extra=()
        [ "$mode" = fs ] && extra=(--fs)
        start=$(date +%s.%N)
        "$KXSCAN" scan "$image" --out "$out" "${extra[@]}" > "$WORK/summary-$cluster-$mode.json" 2> "$WORK/stderr-$cluster-$mode.txt" || true
        seconds=$(echo "$(date +%s.%N) - $start" | bc)
        whole=0 bad=0 part=0
        while IFS= read -r -d '' f; do
            case "$f" in
            *.partial.*) part=$((part + 1)) ;;
            *) whole=$((whole + 1)); djpeg "$f" > /dev/null 2>&1 || bad=$((bad + 1)) ;;
            esac
        done < <(find "$out" -type f -iname '*.jp*g' -print0)
        identical=$(find "$out" -type f -print0 | xargs -0 -r md5sum | cut -d" " -f1 | sort -u |
            comm -12 - "$WORK/originals.md5" | wc -l)
        printf '%-8s %-6s %8s %10s %9s %10s %8.2f\n' "$cluster" "$mode" "$whole" "$bad" "$part" "$identical" "$seconds"
    done
done
