#!/bin/bash
# Hand-run benchmark of kxscan (not run by CI).
#
# Builds a 1 GiB image of random bytes with real files planted at 512-byte
# aligned offsets (the Debian forensics samples, the corpus format samples and
# JPEGs made with libjpeg through Pillow), warms the page cache, and prints side
# by side: `kxscan read` (the block reader alone), `kxscan scan` with a hashing
# sink and, when installed, foremost (-q) and photorec on the same image, with
# the number of planted files each recovered whole (same size and CRC-32).
#
# usage: tools/kxscan/bench.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-bench.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
PY=/usr/bin/python3
IMAGE=$WORK/bench.img
MANIFEST=$WORK/planted.tsv
SIZE_MIB=${SIZE_MIB:-1024}

[ -x "$KXSCAN" ] || { echo "kxscan not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
mkdir -p "$WORK"
trap 'rm -rf "$WORK/out-"*' EXIT

echo "== building a ${SIZE_MIB} MiB image in $WORK"
"$PY" - "$IMAGE" "$MANIFEST" "$SIZE_MIB" "$ROOT/../shared/corpus/format-samples" <<'PYEOF'
import io, os, random, sys, zlib
image, manifest, size_mib, corpus = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
size = size_mib << 20
rng = random.Random(20261212)
files = []
for base in ["/usr/share/forensics-samples/original-files", corpus]:
    if not os.path.isdir(base):
        print(f"  (missing {base}: its files are left out)")
        continue
    for d, _, names in os.walk(base):
        for n in sorted(names):
            p = os.path.join(d, n)
            data = open(p, "rb").read()
            if data:
                files.append((os.path.relpath(p, base), data))
try:
    from PIL import Image
    for i in range(40):
        w, h = rng.choice([(64, 48), (640, 480), (1600, 1200), (3000, 2000)] if i % 2 == 0 else [(64, 48), (320, 240), (800, 600)])
        row = bytes((x * 7 + i) & 0xFF for x in range(w * 3))
        img = Image.frombytes("RGB", (w, h), rng.randbytes(w * h * 3) if i % 2 else row * h)
        out = io.BytesIO()
        img.save(out, "JPEG", quality=rng.choice([50, 85, 95]))
        files.append((f"libjpeg-{i:02d}.jpg", out.getvalue()))
except ImportError:
    print("  (Pillow missing: no libjpeg-made JPEGs)")
rng.shuffle(files)
total = sum((len(d) + 511) // 512 * 512 for _, d in files)
if total > size // 2:
    sys.exit("planted files do not fit")
gap_room = (size - total) // 512
cuts = sorted(rng.randrange(gap_room) for _ in files)
with open(image, "wb") as f, open(manifest, "w") as m:
    pos = 0
    prev = 0
    for (name, data), cut in zip(files, cuts):
        gap = (cut - prev) * 512
        prev = cut
        f.write(os.urandom(gap)); pos += gap
        m.write(f"{pos}\t{len(data)}\t{zlib.crc32(data):08x}\t{name}\n")
        f.write(data); pos += len(data)
        pad = (-len(data)) % 512
        f.write(os.urandom(pad)); pos += pad
    f.write(os.urandom(size - pos))
print(f"  planted {len(files)} files, {total >> 20} MiB")
PYEOF

echo "== warming the page cache"
cat "$IMAGE" > /dev/null; cat "$IMAGE" > /dev/null

count_whole() {  # DIR -> planted files found whole among the files below DIR
    "$PY" - "$MANIFEST" "$1" <<'PYEOF'
import os, sys, zlib
planted = {}
for line in open(sys.argv[1]):
    off, size, crc, name = line.rstrip("\n").split("\t")
    planted[(int(size), crc)] = name
found = set()
for d, _, names in os.walk(sys.argv[2]):
    for n in names:
        p = os.path.join(d, n)
        size = os.path.getsize(p)
        if any(s == size for s, _ in planted):
            key = (size, f"{zlib.crc32(open(p, 'rb').read()):08x}")
            if key in planted: found.add(key)
print(len(found))
PYEOF
}

now() { date +%s.%N; }
PLANTED=$(wc -l < "$MANIFEST")
JPEGS=$(grep -ciE '\.(jpe?g)$' "$MANIFEST" || true)
RESULTS=()

echo "== kxscan read"
READ_JSON=$("$KXSCAN" read "$IMAGE"); echo "$READ_JSON"
scan_row() {  # LABEL ARGS... -> one result row, with the planted files found whole
    local label=$1; shift
    echo "== kxscan scan $*"
    local json; json=$("$KXSCAN" scan "$IMAGE" --sink hash "$@")
    echo "$json" | sed 's/,"files":.*/}/'
    local whole; whole=$(echo "$json" | "$PY" -c '
import json, sys
planted = {(int(l.split("\t")[1]), l.split("\t")[2]) for l in open(sys.argv[1])}
print(len(planted & {(size, crc) for crc, size in json.load(sys.stdin)["files"]}))' "$MANIFEST")
    RESULTS+=("$label|$(field "$json" seconds)|$(field "$json" mb_per_s)|$whole")
}
field() { echo "$1" | "$PY" -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }
RESULTS+=("kxscan read|$(field "$READ_JSON" seconds)|$(field "$READ_JSON" mb_per_s)|-")
# The engine's default cache budget (128 MiB), and a small one.
scan_row "kxscan scan (hash)"
scan_row "kxscan scan (hash, 8 MiB)" --cache-mb 8

BYTES=$((SIZE_MIB << 20))
if command -v foremost > /dev/null; then
    echo "== foremost -q"
    rm -rf "$WORK/out-foremost"
    t0=$(now); foremost -q -t all -i "$IMAGE" -o "$WORK/out-foremost" > /dev/null 2>&1 || true; t1=$(now)
    s=$(echo "$t1 - $t0" | bc -l)
    RESULTS+=("foremost -q -t all|$(printf %.3f "$s")|$(echo "$BYTES / 1000000 / $s" | bc -l | xargs printf %.1f)|$(count_whole "$WORK/out-foremost")")
else
    echo "(foremost not installed: apt-get install foremost)"
fi
if command -v photorec > /dev/null; then
    echo "== photorec"
    rm -rf "$WORK/out-photorec"; mkdir -p "$WORK/out-photorec"
    t0=$(now)
    photorec /log /d "$WORK/out-photorec/rec" /cmd "$IMAGE" partition_none,fileopt,everything,enable,search > /dev/null 2>&1 || true
    t1=$(now)
    s=$(echo "$t1 - $t0" | bc -l)
    RESULTS+=("photorec (whole image)|$(printf %.3f "$s")|$(echo "$BYTES / 1000000 / $s" | bc -l | xargs printf %.1f)|$(count_whole "$WORK/out-photorec")")
else
    echo "(photorec not installed: apt-get install testdisk)"
fi

echo
echo "image: ${SIZE_MIB} MiB, planted files: $PLANTED (JPEG: $JPEGS)"
printf '%-24s %10s %10s %14s\n' tool seconds MB/s "whole files"
for row in "${RESULTS[@]}"; do
    IFS='|' read -r tool secs rate whole <<< "$row"
    printf '%-24s %10s %10s %14s\n' "$tool" "$secs" "$rate" "$whole"
done
