#!/bin/bash
# Hand-run benchmark of the file-system pass (not run by CI).
#
# Builds a 2 GiB disk image (MBR, FAT32 at sector 2048) holding 2,000 files in
# 20 folders, deletes a third of them, warms the page cache, and prints side by
# side with The Sleuth Kit:
#   listing  filesystems_fsbench (layout mode 1, volume mode 0: rebuild and walk
#            the tree, nothing copied)      vs  fls -r -p
#   copying  kxscan scan --fs --out DIR     vs  tsk_recover -e
#   search   filesystems_fsbench (layout mode 2, every sector examined)
#   small    on a 98 MB FAT32 card of 100,000 files of 1 to 399 bytes in 100
#            folders (long names), and on a 64 MB FAT32 card of 100,000
#            one-cluster files (512-byte clusters, 1 to 512 bytes) in 100
#            folders with 8.3 names: kxscan scan --fs --out DIR  vs
#            tsk_recover -a, run alternately ROUNDS times (default 3), wall,
#            user and system seconds, the output in OUT_DIR (default WORK_DIR;
#            a folder on another file system, such as an NTFS volume, compares
#            saving there)
#   onefolder  a 160 MB FAT32 card of 200,000 one-cluster files in one folder:
#            kxscan scan --fs into OUT_DIR and with --sink null (the scan
#            alone), wall seconds and peak memory
#   freesearch a 4 GiB FAT32 card (sparse) with one deleted folder of 60
#            photos and 3 GiB of free clusters holding directory-looking
#            sectors (entries naming random clusters): kxscan scan --fs
#            --sink null, wall seconds, peak memory, files offered
# filesystems_fsbench also prints the sectors each layout and volume mode
# requested and its peak memory.
#
# usage: [SECTIONS="listing copying small search memory onefolder freesearch"]
#        [ROUNDS=3] [OUT_DIR=DIR] tools/kxscan/bench-fs.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-fsbench.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
FSBENCH=$BUILD/engine/filesystems/filesystems_fsbench
IMAGE=$WORK/fat32.img
SMALL=$WORK/small.img
CLUSTERS=$WORK/one-cluster.img
OUT=${OUT_DIR:-$WORK}
SECTIONS=${SECTIONS:-listing copying small search memory}
ROUNDS=${ROUNDS:-3}
export PATH=$PATH:/usr/sbin:/sbin
wanted() { [[ " $SECTIONS " == *" $1 "* ]]; }

for tool in "$KXSCAN" "$FSBENCH"; do
    [ -x "$tool" ] || [ "$tool" = "$FSBENCH" -a "$SECTIONS" = small ] ||
        { echo "not built: $tool (ninja -C $BUILD kxscan filesystems_fsbench)" >&2; exit 1; }
done
mkdir -p "$WORK" "$OUT"
trap 'rm -rf "$WORK/files" "$WORK/small-files" "$WORK/out-"* "$OUT/out-"*' EXIT

if [ ! -f "$IMAGE" ] && { wanted listing || wanted copying || wanted search || wanted memory; }; then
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

[ ! -f "$IMAGE" ] || cat "$IMAGE" > /dev/null  # page cache warm
seconds() { local start=$(date +%s.%N); "$@" > /dev/null 2>&1 || true; echo "$(date +%s.%N) - $start" | bc; }
ratio() { echo "scale=2; $1 / $2" | bc; }

# A FAT32 card of 512-byte clusters, SIZE big, with 1,000 files in each of 100
# folders, each of 1 to MAX_BYTES bytes: lower-case names (long names beside
# the 8.3 ones) or upper-case 8.3 names alone.
make_card() {  # IMAGE SIZE LABEL SEED MAX_BYTES lower|upper
    echo "== building a $2 FAT32 card with 100,000 files of 1 to $5 bytes in $WORK"
    truncate -s "$2" "$1"
    mkfs.vfat -F 32 -s 1 -S 512 -n "$3" "$1" >/dev/null
    /usr/bin/python3 - "$WORK/small-files" "$4" "$5" "$6" <<'PYEOF'
import os, random, sys
root, seed, most, case = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rng = random.Random(seed)
folder_name, file_name = ("dir{:03d}", "f{:03d}{:03d}.txt") if case == "lower" else ("D{:03d}", "F{:03d}{:03d}.BIN")
for d in range(100):
    folder = os.path.join(root, folder_name.format(d))
    os.makedirs(folder, exist_ok=True)
    for f in range(1000):
        with open(os.path.join(folder, file_name.format(d, f)), "wb") as out:
            out.write(rng.randbytes(rng.randrange(1, most + 1)))
PYEOF
    mcopy -s -i "$1" "$WORK/small-files"/* ::/
    rm -rf "$WORK/small-files"
}
if wanted small; then
    [ -f "$SMALL" ] || make_card "$SMALL" 98M SMALL 20261214 399 lower
    [ -f "$CLUSTERS" ] || make_card "$CLUSTERS" 64M CLUSTERS 20261215 512 upper
fi

if wanted listing; then
echo "== listing"
kx_list=$("$FSBENCH" "$IMAGE" 1 0 | tail -1 | awk '{print $3 + $4}')
tsk_list=$(seconds fls -r -p -o 2048 "$IMAGE")
echo "   rebuild + walk: ${kx_list} s   fls -r -p: ${tsk_list} s   ratio (fls / ours): $(ratio "$tsk_list" "$kx_list")"
fi

if wanted copying; then
echo "== copying every file"
kx_copy=$(seconds "$KXSCAN" scan "$IMAGE" --out "$WORK/out-kx" --fs)
tsk_copy=$(seconds tsk_recover -e -o 2048 "$IMAGE" "$WORK/out-tsk")
echo "   kxscan --fs: ${kx_copy} s ($(find "$WORK/out-kx" -type f | wc -l) files)" \
     "  tsk_recover -e: ${tsk_copy} s ($(find "$WORK/out-tsk" -type f | wc -l) files)" \
     "  ratio: $(ratio "$tsk_copy" "$kx_copy")"
fi

if wanted small; then
times() { /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$@" > /dev/null 2>&1 || true; cat "$WORK/time"; }
for card in "$SMALL" "$CLUSTERS"; do
echo "== copying 100,000 small files of $(basename "$card") into $OUT (wall / user / system seconds)"
cat "$card" > /dev/null
kx_sum=0
tsk_sum=0
for round in $(seq "$ROUNDS"); do
    rm -rf "$OUT/out-kx-small" "$OUT/out-tsk-small"
    kx=$(times "$KXSCAN" scan "$card" --out "$OUT/out-kx-small" --fs)
    tsk=$(times tsk_recover -a "$card" "$OUT/out-tsk-small")
    echo "   round $round: kxscan --fs: $kx ($(find "$OUT/out-kx-small" -type f | wc -l) files)" \
         "  tsk_recover -a: $tsk ($(find "$OUT/out-tsk-small" -type f | wc -l) files)  load $(cut -d' ' -f1 /proc/loadavg)"
    kx_sum=$(echo "$kx_sum + ${kx%% *}" | bc)
    tsk_sum=$(echo "$tsk_sum + ${tsk%% *}" | bc)
done
echo "   wall in all rounds: kxscan ${kx_sum} s  tsk_recover ${tsk_sum} s  ratio: $(ratio "$tsk_sum" "$kx_sum")"
done
fi

if wanted onefolder; then
ONE=$WORK/one-folder.img
if [ ! -f "$ONE" ]; then
    echo "== building a 160 MB FAT32 card with 200,000 files in one folder"
    truncate -s 160M "$ONE"
    mkfs.vfat -F 32 -s 1 "$ONE" >/dev/null
    /usr/bin/python3 - "$ONE" 200000 <<'PYEOF'
import random, struct, sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as img:
    bs = img.read(512)
    bps, spc, res, nf = struct.unpack_from("<HBHB", bs, 11)
    fatsz, rootc = struct.unpack_from("<I", bs, 36)[0], struct.unpack_from("<I", bs, 44)[0]
    cb, data = bps * spc, (res + nf * fatsz) * bps
    img.seek(res * bps)
    fat = bytearray(img.read(fatsz * bps))
    def link(c, v): struct.pack_into("<I", fat, c * 4, v)
    def entry(name, attr, clus, size):
        return name.encode() + bytes([attr, 0, 0]) + struct.pack("<HHHHHHHI", 0, 0x5A21, 0x5A21, clus >> 16, 0, 0x5A21, clus & 0xFFFF, size)
    at = lambda c: data + (c - 2) * cb
    dir_clusters = ((count + 2) * 32 + cb - 1) // cb
    folder = list(range(3, 3 + dir_clusters))
    for a, b in zip(folder, folder[1:]): link(a, b)
    link(folder[-1], 0x0FFFFFFF)
    img.seek(at(rootc)); img.write(entry("BIG        ", 0x10, folder[0], 0))
    rng = random.Random(7)
    nxt = first = 3 + dir_clusters
    entries = bytearray(entry(".          ", 0x10, folder[0], 0) + entry("..         ", 0x10, 0, 0))
    for i in range(count):
        entries += entry("F%07dBIN" % i, 0x20, nxt, rng.randrange(1, cb + 1))
        link(nxt, 0x0FFFFFFF); nxt += 1
    img.seek(at(folder[0])); img.write(entries + bytes(dir_clusters * cb - len(entries)))
    img.seek(at(first)); img.write(rng.randbytes(count * cb))
    for k in range(nf):
        img.seek((res + k * fatsz) * bps); img.write(fat)
PYEOF
fi
cat "$ONE" > /dev/null
echo "== 200,000 files in one folder (wall seconds, peak KiB)"
rm -rf "$OUT/out-one"
/usr/bin/time -f "   kxscan --fs --out: %e s  %M KiB" "$KXSCAN" scan "$ONE" --out "$OUT/out-one" --fs > /dev/null
/usr/bin/time -f "   kxscan --fs --sink null: %e s  %M KiB" "$KXSCAN" scan "$ONE" --sink null --fs > /dev/null
fi

if wanted freesearch; then
FREE=$WORK/free-search.img
if [ ! -f "$FREE" ]; then
    echo "== building a 4 GiB FAT32 card with a deleted folder and 3 GiB of directory-looking free clusters"
    truncate -s 4G "$FREE"
    mkfs.vfat -F 32 -s 8 "$FREE" >/dev/null
    mmd -i "$FREE" ::/DCIM ::/DCIM/100CAM
    photos=/usr/share/forensics-samples/original-files
    for i in $(seq 1 60); do
        pick=("$photos/pic1/debian_logo.jpg" "$photos/pic1/IMG-20191006-WA0002.jpg" "$photos/pic2/d-debian.jpg" "$photos/pic1/IMG_1054.JPG")
        { cat "${pick[$((i % 4))]}"; printf '%08d' "$i"; } > "$WORK/photo.jpg"
        mcopy -i "$FREE" "$WORK/photo.jpg" "::/DCIM/100CAM/$(printf 'IMG%05d.JPG' "$i")"
    done
    mdeltree -i "$FREE" ::/DCIM/100CAM
    /usr/bin/python3 - "$FREE" $((32 << 20)) $((3 << 30)) <<'PYEOF'
import random, struct, sys
path, start, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(5)
with open(path, "r+b") as img:
    bs = img.read(512)
    clusters = struct.unpack_from("<I", bs, 32)[0] // bs[13]
    def entry():
        name = bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(8)) + rng.choice([b"JPG", b"BIN", b"TXT"])
        if rng.random() < 0.5: name = b"\xe5" + name[1:]
        first, date = rng.randrange(3, clusters), ((2015 - 1980) << 9) | (rng.randrange(1, 13) << 5) | rng.randrange(1, 29)
        return name + bytes([0x20, 0, 0]) + struct.pack("<HHHHHHHI", 0, date, date, first >> 16, 0, date, first & 0xFFFF, rng.randrange(1, 1 << 20))
    blocks = [b"".join(entry() for _ in range(16 * 2048)) for _ in range(16)]
    img.seek(start)
    for done in range(0, length, len(blocks[0])): img.write(blocks[rng.randrange(len(blocks))])
PYEOF
fi
echo "== free-cluster search on a 4 GiB card (wall seconds, peak KiB)"
/usr/bin/time -f "   kxscan --fs --sink null: %e s  %M KiB" "$KXSCAN" scan "$FREE" --sink null --fs |
    sed -n 's/.*"finds_offered":\([0-9]*\).*/   files offered: \1 (60 photos on the card)/p'
fi

if wanted search; then
echo "== full layout search"
kx_search=$("$FSBENCH" "$IMAGE" 2 0 | tail -1 | awk '{print $3}')
echo "   layout mode 2: ${kx_search} s"
fi

if wanted memory; then
echo "== sectors requested and peak memory per mode"
"$FSBENCH" "$IMAGE" 012 012
fi
