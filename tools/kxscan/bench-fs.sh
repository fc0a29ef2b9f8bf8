#!/bin/bash
# Hand-run benchmark of the file-system pass (not run by CI).
#
# Builds a 2 GiB disk image (MBR, FAT32 at sector 2048) holding 2,000 files in
# 20 folders, deletes a third of them, warms the page cache, and prints side by
# side with The Sleuth Kit and TestDisk:
#   listing  filesystems_fsbench (layout mode 1, volume mode 0: rebuild and walk
#            the tree, nothing copied)      vs  fls -r -p
#   copying  kxscan scan --fs --out DIR     vs  tsk_recover -e
#   search   filesystems_fsbench (layout mode 2, every sector examined)
#                                           vs  testdisk /cmd IMAGE analyze,search (its
#            quick search, which examines the cylinder boundaries only)
# filesystems_fsbench also prints the sectors each layout and volume mode
# requested and its peak memory.
#
# usage: tools/kxscan/bench-fs.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-fsbench.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
FSBENCH=$BUILD/engine/filesystems/filesystems_fsbench
IMAGE=$WORK/fat32.img
export PATH=$PATH:/usr/sbin:/sbin

for tool in "$KXSCAN" "$FSBENCH"; do
    [ -x "$tool" ] || { echo "not built: $tool (ninja -C $BUILD kxscan filesystems_fsbench)" >&2; exit 1; }
done
mkdir -p "$WORK"
trap 'rm -rf "$WORK/files" "$WORK/out-"*' EXIT

if [ ! -f "$IMAGE" ]; then
    echo "== building a 2 GiB FAT32 image with 2,000 files in $WORK"
    truncate -s 2G "$IMAGE"
    printf 'label: dos\nstart=2048, type=c\n' | sfdisk -q "$IMAGE"
    mkfs.vfat --offset=2048 -F 32 -s 8 -n BENCH "$IMAGE" $(( (2 * 1024 * 1024 * 1024 / 512 - 2048) / 2 )) >/dev/null
    /usr/bin/python3 - "$WORK/files" <<'PYEOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20261212)
for d in range(20):
    folder = os.path.join(root, f"folder{d:02d}")
    os.makedirs(folder, exist_ok=True)
    for f in range(100):
        size = rng.choice([rng.randrange(1, 64 << 10), rng.randrange(64 << 10, 1 << 20), rng.randrange(1 << 20, 2 << 20)])
        with open(os.path.join(folder, f"file {d:02d}-{f:03d}.bin"), "wb") as out:
            out.write(rng.randbytes(size))
PYEOF
    mcopy -s -i "$IMAGE@@$((2048 * 512))" "$WORK/files"/folder* ::/
    deleted=()
    for d in $(seq -w 0 19); do
        for f in $(seq 0 3 99); do deleted+=("::/folder$d/file $d-$(printf %03d "$f").bin"); done
    done
    mdel -i "$IMAGE@@$((2048 * 512))" "${deleted[@]}"
    echo "   deleted ${#deleted[@]} files"
fi

cat "$IMAGE" > /dev/null  # page cache warm
seconds() { local start=$(date +%s.%N); "$@" > /dev/null 2>&1 || true; echo "$(date +%s.%N) - $start" | bc; }
ratio() { echo "scale=2; $1 / $2" | bc; }

echo "== listing"
kx_list=$("$FSBENCH" "$IMAGE" 1 0 | tail -1 | awk '{print $3 + $4}')
tsk_list=$(seconds fls -r -p -o 2048 "$IMAGE")
echo "   rebuild + walk: ${kx_list} s   fls -r -p: ${tsk_list} s   ratio (fls / ours): $(ratio "$tsk_list" "$kx_list")"

echo "== copying every file"
kx_copy=$(seconds "$KXSCAN" scan "$IMAGE" --out "$WORK/out-kx" --fs)
tsk_copy=$(seconds tsk_recover -e -o 2048 "$IMAGE" "$WORK/out-tsk")
echo "   kxscan --fs: ${kx_copy} s ($(find "$WORK/out-kx" -type f | wc -l) files)" \
     "  tsk_recover -e: ${tsk_copy} s ($(find "$WORK/out-tsk" -type f | wc -l) files)" \
     "  ratio: $(ratio "$tsk_copy" "$kx_copy")"

echo "== full layout search"
kx_search=$("$FSBENCH" "$IMAGE" 2 0 | tail -1 | awk '{print $3}')
if command -v testdisk > /dev/null; then
    td_search=$(cd "$WORK" && seconds testdisk /log /cmd "$IMAGE" analyze,search)
    echo "   layout mode 2: ${kx_search} s   testdisk analyze,search: ${td_search} s" \
         "  ratio: $(ratio "$td_search" "$kx_search")"
else
    echo "   layout mode 2: ${kx_search} s   (testdisk not installed)"
fi

echo "== sectors requested and peak memory per mode"
"$FSBENCH" "$IMAGE" 012 012
