#!/bin/bash
# Hand-run time of the content pass over a card of movies (not run by CI).
#
# Makes, once, in WORK_DIR, 16 movies with ffmpeg (H.264 and H.265, 1280x720
# and 1920x1080, with and without AAC sound, two scenes each; 4 s at 30
# frames a second, a sync picture every second as phones write them) with
# their media data last (-movflags +faststart), the same streams re-muxed
# with their index last, and one card image of each set (each movie on 4 KiB
# clusters, random bytes between them). Then scans each card (`kxscan scan
# IMAGE --sink null`) and prints the wall and CPU seconds, the cores kept
# busy (CPU over wall), the peak resident memory and how many finds came
# back whole. The bound to hold: the media-last card within 5 times the
# index-last one's time, every movie whole on both.
#
# usage: tools/kxscan/bench-movies.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-movies.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
[ -x "$KXSCAN" ] || { echo "not built: $KXSCAN (ninja -C $BUILD kxscan)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "missing ffmpeg" >&2; exit 1; }
mkdir -p "$WORK"

if [ ! -f "$WORK/media-last.img" ]; then
    echo "== making the movies in $WORK" >&2
    for codec in h264 h265; do
        for size in 1280x720 1920x1080; do
            for sound in aac none; do
                for scene in testsrc2 mandelbrot; do
                    name=$codec-$size-$sound-$scene
                    video=(-c:v libx264 -preset veryfast)
                    [ "$codec" = h265 ] && video=(-c:v libx265 -preset veryfast -x265-params log-level=error -tag:v hvc1)
                    input=() audio=(-an)
                    [ "$sound" = aac ] && input=(-f lavfi -i sine=frequency=440:duration=4) audio=(-c:a aac)
                    ffmpeg -nostdin -v error -y -f lavfi -i "$scene=size=$size:rate=30" "${input[@]}" -t 4 \
                        "${video[@]}" -g 30 -pix_fmt yuv420p "${audio[@]}" -movflags +faststart \
                        "$WORK/$name.first.mp4"
                    ffmpeg -nostdin -v error -y -i "$WORK/$name.first.mp4" -c copy "$WORK/$name.last.mp4"
                done
            done
        done
    done
    /usr/bin/python3 - "$WORK" <<'EOF'
import glob, os, random, sys
folder = sys.argv[1]
random.seed(7)
for kind, pattern in (("media-last", "*.first.mp4"), ("index-last", "*.last.mp4")):
    with open(os.path.join(folder, kind + ".img.tmp"), "wb") as out:
        out.write(os.urandom(8192))
        for path in sorted(glob.glob(os.path.join(folder, pattern))):
            out.write(open(path, "rb").read())
            out.write(os.urandom((-out.tell()) % 4096 + 4096 * random.randint(0, 3)))
        out.write(os.urandom(65536))
    os.rename(os.path.join(folder, kind + ".img.tmp"), os.path.join(folder, kind + ".img"))
EOF
fi

printf '%-12s %8s %8s %6s %10s %7s %7s\n' card wall_s cpu_s cores peak_mib finds whole
for kind in index-last media-last; do
    stats=$WORK/$kind.time
    json=$(/usr/bin/time -f '%e %U %S %M' -o "$stats" "$KXSCAN" scan "$WORK/$kind.img" --sink null 2>/dev/null || true)
    # (A scan that saved a find partial exits other than 0, which time tells first.)
    read -r wall user sys peak < <(tail -n 1 "$stats")
    printf '%-12s %8s %8.2f %6.1f %10d %7s %7s\n' "$kind" "$wall" "$(echo "$user + $sys" | bc)" \
        "$(echo "($user + $sys) / $wall" | bc -l)" $((peak / 1024)) \
        "$(sed -n 's/.*"finds_offered":\([0-9]*\).*/\1/p' <<<"$json")" \
        "$(sed -n 's/.*"completed":\([0-9]*\).*/\1/p' <<<"$json")"
done
