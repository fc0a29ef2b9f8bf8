#!/bin/bash
# Hand-run benchmark of kxscan (not run by CI).
#
# Makes full-size files of every recognised type (audio and video with sox,
# lame and ffmpeg, AMR with sox or by hand, JPEGs with libjpeg through
# Pillow, MIDI by hand) and takes the Debian forensics samples and the corpus
# format samples. For each kind of gap (random bytes, zeros as on a formatted
# card, 0xFF as on erased flash) it builds an image with those files planted
# at 512-byte aligned offsets, warms the page cache, and prints side by side:
# `kxscan read` (the block reader alone) and `kxscan scan` with a hashing sink
# on the same image, with the number of planted files the scan recovered whole
# (same size and CRC-32), in total and per type (the planted file's extension).
#
# The "damaged" kind plants the same files between random gaps, but a third
# of them cut short and a third with a few bytes flipped (some in their
# headers), as on a worn card; beside the whole files it prints the bytes
# each tool wrote, which must stay near the image's size.
#
# usage: tools/kxscan/bench.sh [BUILD_DIR] [WORK_DIR]
#   SIZE_MIB=1024   image size
#   GAPS="random zero ff damaged"   the gap kinds to run
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-bench.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
PY=/usr/bin/python3
SIZE_MIB=${SIZE_MIB:-1024}
GAPS=${GAPS:-random zero ff damaged}
MADE=$WORK/made

[ -x "$KXSCAN" ] || { echo "kxscan not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
mkdir -p "$WORK" "$MADE"
trap 'rm -rf "$WORK/out-"*' EXIT

echo "== making audio and video files in $MADE"
make_media() {
    local av="-f lavfi -i testsrc=d=10:s=320x240 -f lavfi -i sine=d=10"
    (
        cd "$MADE"
        sox -n -r 44100 -c 2 tone.wav synth 30 sine 440 && sox -n -r 22050 -c 1 sweep.wav synth 20 sine 200-2000
        sox tone.wav tone.aiff && sox sweep.wav sweep.aiff
        lame --quiet -b 128 tone.wav tone.mp3 && lame --quiet -V 4 --tt Sweep --add-id3v2 sweep.wav sweep.mp3
        ffmpeg -v error -y -i tone.wav -c:a aac -f adts tone.aac
        ffmpeg -v error -y -i sweep.wav -c:a aac -b:a 64k -f adts sweep.aac
        ffmpeg -v error -y $av -c:v mpeg4 -c:a aac clip.mp4
        ffmpeg -v error -y $av -c:v libx264 -c:a aac clip-h264.mp4 || true
        ffmpeg -v error -y $av -c:v mpeg4 -c:a aac clip.mov
        ffmpeg -v error -y $av -c:v mpeg4 -s 176x144 -c:a aac -ar 16000 -ac 1 clip.3gp || true
        ffmpeg -v error -y $av -c:v mpeg1video -c:a mp2 -f mpeg clip.mpg
        ffmpeg -v error -y $av -c:v mpeg2video -c:a mp2 -f vob clip.vob
        ffmpeg -v error -y $av -c:v wmv2 -c:a wmav2 clip.wmv
        ffmpeg -v error -y -i tone.wav -c:a wmav2 tone.wma
        ffmpeg -v error -y $av -c:v flv -c:a mp3 -ar 44100 clip.flv
        ffmpeg -v error -y -f lavfi -i testsrc=d=10:s=320x240:r=25 -c:v mpeg2video clip.mxf
        ffmpeg -v error -y $av -c:v mpeg2video -c:a mp2 -f mpegts clip.ts
        ffmpeg -v error -y $av -c:v mpeg2video -c:a mp2 -f mpegts -mpegts_m2ts_mode 1 clip.m2ts
        ffmpeg -v error -y $av -c:v mpeg4 -c:a mp3 clip.avi
        ffmpeg -v error -y $av -c:v rv10 -c:a ac3 clip.rm || true
        ffmpeg -v error -y -i tone.wav -c:a libvorbis tone.ogg || true
        # AMR through sox's encoder when it has one (12.2 and 5.9 kbit/s).
        sox -n -r 8000 -c 1 -C 7 -t amr-nb speech0.amr synth 60 pinknoise 2> /dev/null || true
        sox sweep.wav -r 8000 -c 1 -C 2 -t amr-nb speech1.amr 2> /dev/null || true
        # Archives and images of the forms other carvers find: tar in its
        # three forms, cabinets, JPEG 2000 and bitmaps (version 5 header, RLE8).
        for form in gnu pax v7; do tar --format=$form -cf $form.tar tone.aiff sweep.mp3; done
        gcab -cz sounds.cab tone.mp3 sweep.aac 2> /dev/null || true
        convert -seed 4 -size 640x480 plasma:fractal photo.jp2 2> /dev/null || true
        convert -seed 5 -size 640x480 plasma:fractal photo.bmp 2> /dev/null || true
        convert -size 640x480 gradient:navy-gold -type palette -compress RLE BMP3:palette.bmp 2> /dev/null || true
    ) || echo "  (a tool is missing: apt-get install sox lame ffmpeg gcab imagemagick)"
    "$PY" - "$MADE" <<'PYEOF'
import os, random, struct, sys
made, rng = sys.argv[1], random.Random(7)
for n in range(2):  # MIDI: header and tracks of note events
    tracks = [bytes(rng.randrange(128) for _ in range(rng.randrange(2000, 20000))) + b"\x00\xff\x2f\x00" for _ in range(3)]
    data = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), 96)
    data += b"".join(b"MTrk" + struct.pack(">I", len(t)) + t for t in tracks)
    open(os.path.join(made, f"song{n}.mid"), "wb").write(data)
for n in range(2):  # AMR without sox: 12.2 kbit/s frames, 244 speech bits in 31 bytes
    path = os.path.join(made, f"speech{n}.amr")
    if os.path.exists(path): continue
    frames = b"".join(b"\x3c" + rng.randbytes(30) + bytes([rng.randrange(256) & 0xF0]) for _ in range(rng.randrange(1500, 3000)))
    open(path, "wb").write(b"#!AMR\n" + frames)
PYEOF
}
make_media

build_image() {  # GAP IMAGE MANIFEST
    "$PY" - "$2" "$3" "$SIZE_MIB" "$1" "$MADE" "$ROOT/../shared/corpus/format-samples" <<'PYEOF'
import io, os, random, sys, zlib
image, manifest, size_mib, gap_kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
size = size_mib << 20
rng = random.Random(20261212)
files = []
for base in ["/usr/share/forensics-samples/original-files", sys.argv[5], sys.argv[6]]:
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
def gap(n):
    if gap_kind in ("random", "damaged"): return os.urandom(n)
    return (b"\0" if gap_kind == "zero" else b"\xff") * n
def damage(data):
    # None: whole; else the cut or flipped bytes.
    kind = rng.randrange(3) if gap_kind == "damaged" else 0
    if kind == 0 or len(data) < 64: return None
    if kind == 1: return data[:rng.randrange(16, len(data) - 1)]
    flipped = bytearray(data)
    for _ in range(rng.randrange(1, 4)):
        at = rng.randrange(min(len(data), 512)) if rng.random() < 0.5 else rng.randrange(len(data))
        flipped[at] ^= 1 << rng.randrange(8)
    return bytes(flipped)
damaged = 0
with open(image, "wb") as f, open(manifest, "w") as m:
    pos = 0
    prev = 0
    for (name, data), cut in zip(files, cuts):
        g = (cut - prev) * 512
        prev = cut
        f.write(gap(g)); pos += g
        hurt = damage(data)
        if hurt is not None:
            damaged += 1
            data = hurt
        else:
            m.write(f"{pos}\t{len(data)}\t{zlib.crc32(data):08x}\t{name}\n")
        f.write(data); pos += len(data)
        pad = (-len(data)) % 512
        f.write(gap(pad)); pos += pad
    left = size - pos
    while left:
        n = min(left, 64 << 20)
        f.write(gap(n)); left -= n
print(f"  planted {len(files)} files ({damaged} cut or flipped), {total >> 20} MiB, {gap_kind} gaps")
PYEOF
}

# Whole files per type: "type=count ..." from the planted files whose size
# and CRC-32 match a found file. Found files come as a directory tree or as
# a file holding kxscan's JSON.
whole_by_type() {  # MANIFEST DIR|JSON_FILE
    "$PY" - "$1" "$2" <<'PYEOF'
import collections, json, os, sys, zlib
planted = {}
for line in open(sys.argv[1]):
    off, size, crc, name = line.rstrip("\n").split("\t")
    planted[(int(size), crc)] = name
found = set()
if os.path.isfile(sys.argv[2]):
    found = planted.keys() & {(size, crc) for crc, size in json.load(open(sys.argv[2]))["files"]}
else:
    sizes = {s for s, _ in planted}
    for d, _, names in os.walk(sys.argv[2]):
        for n in names:
            p = os.path.join(d, n)
            if os.path.getsize(p) in sizes:
                key = (os.path.getsize(p), f"{zlib.crc32(open(p, 'rb').read()):08x}")
                if key in planted: found.add(key)
per = collections.Counter(os.path.splitext(planted[k])[1].lower().lstrip(".") or "-" for k in found)
print(" ".join(f"{t}={c}" for t, c in sorted(per.items())) or "-")
PYEOF
}
# What a carver wrote into its folder, less its own report file.
field() { echo "$1" | "$PY" -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }

run_gap() {  # GAP
    local gap=$1 image=$WORK/bench-$1.img manifest=$WORK/planted-$1.tsv
    echo "== building a ${SIZE_MIB} MiB image with $gap gaps in $WORK"
    build_image "$gap" "$image" "$manifest"
    echo "== warming the page cache"
    cat "$image" > /dev/null; cat "$image" > /dev/null
    local bytes=$((SIZE_MIB << 20)) rows=() written=() json

    echo "== kxscan read"
    json=$("$KXSCAN" read "$image"); echo "$json"
    rows+=("kxscan read|$(field "$json" seconds)|$(field "$json" mb_per_s)|-")
    echo "== kxscan scan --sink hash"
    # Status 3 (a find not saved whole) still prints the summary.
    json=$("$KXSCAN" scan "$image" --sink hash || true)
    echo "$json" | sed 's/,"files":.*/}/'
    echo "$json" > "$WORK/out-kxscan.json"
    rows+=("kxscan scan (hash)|$(field "$json" seconds)|$(field "$json" mb_per_s)|$(whole_by_type "$manifest" "$WORK/out-kxscan.json")")
    written+=("kxscan|$(field "$json" bytes_written)|$(field "$json" completed)")


    echo
    echo "image: ${SIZE_MIB} MiB, $gap gaps, planted files: $(wc -l < "$manifest")"
    printf '%-24s %10s %10s %8s\n' tool seconds MB/s whole
    local row tool secs rate per total
    for row in "${rows[@]}"; do
        IFS='|' read -r tool secs rate per <<< "$row"
        total=$(echo "$per" | tr ' ' '\n' | awk -F= 'NF == 2 { n += $2 } END { print n + 0 }')
        [ "$per" = "-" ] && total=-
        printf '%-24s %10s %10s %8s\n' "$tool" "$secs" "$rate" "$total"
    done
    echo
    printf '%-24s %16s %10s %12s\n' tool "bytes written" files "x image"
    for row in "${written[@]}"; do
        IFS='|' read -r tool b n <<< "$row"
        printf '%-24s %16s %10s %12s\n' "$tool" "$b" "$n" "$(echo "$b / $bytes" | bc -l | xargs printf %.2f)"
    done
    # Whole files per type, one column per tool.
    "$PY" - "$manifest" "${rows[@]}" <<'PYEOF'
import collections, os, sys
planted = collections.Counter(os.path.splitext(l.rstrip("\n").split("\t")[3])[1].lower().lstrip(".") or "-"
                              for l in open(sys.argv[1]))
tools = []
for row in sys.argv[2:]:
    name, _, _, per = row.split("|")
    if per == "-" and name == "kxscan read": continue
    counts = dict(kv.split("=") for kv in per.split() if "=" in kv)
    tools.append((name.split(" (")[0], counts))
print()
print(f"{'type':8} {'planted':>8} " + " ".join(f"{n[:18]:>18}" for n, _ in tools))
for t in sorted(planted):
    print(f"{t:8} {planted[t]:>8} " + " ".join(f"{c.get(t, '0'):>18}" for _, c in tools))
PYEOF
    rm -f "$image"
}

for gap in $GAPS; do run_gap "$gap"; done
