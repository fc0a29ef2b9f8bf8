#!/bin/bash
# Hand-run timings of a failing card's edges (not run by CI; needs root).
#
# 1. Healthy reading: a 1 GiB image of random bytes attached read-only to a
#    loop device, read by `dd bs=1M` and by `kxscan read` in alternating
#    rounds; prints the median seconds of each (kxscan should match dd).
# 2. A hanging area: a 32 MiB image served through FUSE (unreadable_image_fs)
#    with AREAS KiB (default "64 1024") at AREA_AT MiB (default 2) whose every read waits
#    HANG_MS (default 5000) and then fails; times a whole `kxscan scan` of it,
#    read as the served file and through a read-only loop device over it (VIA,
#    default "file loop"), with the blocks kxscan told it could not read; then one scan of the 64 KiB file sent SIGTERM
#    CANCEL_AFTER seconds (default 12.5, amid the area's search) after its
#    start, with the seconds from the signal to its end.
#
# usage: tools/kxscan/bench-failing-card.sh [BUILD_DIR] [WORK_DIR]
#        ROUNDS=11 HANG_MS=5000 CANCEL_AFTER=12.5 AREAS="64 1024" AREA_AT=2 VIA="file loop"
#        (other programs that probe every loop device, such as the card program,
#        read the area too and queue their reads before the scan's: keep them off)
#        SKIP_HEALTHY=1 (skip part 1) SKIP_WHOLE=1 (skip the whole scans)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=${2:-$(mktemp -d /tmp/kxscan-failing.XXXXXX)}
KXSCAN=$BUILD/tools/kxscan/kxscan
SERVER=$BUILD/testsupport/unreadable_image_fs
ROUNDS=${ROUNDS:-11}
HANG_MS=${HANG_MS:-5000}
CANCEL_AFTER=${CANCEL_AFTER:-12.5}
AREAS=${AREAS:-64 1024}
AREA_AT=${AREA_AT:-2}
VIA=${VIA:-file loop}
for tool in "$KXSCAN" "$SERVER"; do
    [ -x "$tool" ] || { echo "not built: $tool (ninja -C $BUILD kxscan unreadable_image_fs)" >&2; exit 1; }
done

now() { date +%s.%N; }
seconds() { local start; start=$(now); "$@" >/dev/null 2>&1 || true; echo "$(now) - $start" | bc; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# 1. Healthy reading.
if [ -z "${SKIP_HEALTHY:-}" ]; then
[ -f "$WORK/healthy.img" ] || head -c 1G /dev/urandom >"$WORK/healthy.img"
loop=$(losetup -f --show -r "$WORK/healthy.img")
trap 'losetup -d "$loop"' EXIT
cat "$WORK/healthy.img" >/dev/null
: >"$WORK/dd.txt"
: >"$WORK/kxscan.txt"
for _ in $(seq "$ROUNDS"); do
    seconds dd if="$loop" of=/dev/null bs=1M >>"$WORK/dd.txt"
    seconds "$KXSCAN" read "$loop" >>"$WORK/kxscan.txt"
done
losetup -d "$loop"
trap - EXIT
echo "1 GiB loop device, median of $ROUNDS: dd bs=1M $(median <"$WORK/dd.txt") s, kxscan read $(median <"$WORK/kxscan.txt") s"
fi

# 2. A hanging area.
card=$WORK/card.img
[ -f "$card" ] || head -c 32M /dev/urandom >"$card"
serve() {
    mkdir -p "$WORK/mount"
    "$SERVER" "$card" $((AREA_AT << 20)) $(($1 << 10)) 5 "$HANG_MS" "$WORK/mount" 2>/dev/null &
    server=$!
    for _ in $(seq 100); do [ -f "$WORK/mount/card.img" ] && return; sleep 0.05; done
    echo "the FUSE mount failed" >&2
    exit 1
}
# A loop device's last holder (udev's probe after the attach or detach) may
# keep the mount busy a moment.
unserve() {
    for _ in $(seq 100); do fusermount3 -u "$WORK/mount" 2>/dev/null && break; sleep 0.2; done
    wait "$server" || true
}

if [ -z "${SKIP_WHOLE:-}" ]; then
    for area in $AREAS; do
        for via in $VIA; do
            serve "$area"
            source=$WORK/mount/card.img
            if [ "$via" = loop ]; then
                source=$(losetup -f --show -r "$WORK/mount/card.img")
                # udev's probe of the new device first, so it does not read beside the scan.
                udevadm settle -t 30 2>/dev/null || true
            fi
            rm -rf "$WORK/out-whole"
            start=$(now)
            "$KXSCAN" scan "$source" --out "$WORK/out-whole" >/dev/null 2>"$WORK/whole.err" || true
            took=$(echo "$(now) - $start" | bc)
            given=$(grep -o "blocks [0-9]* to [0-9]* ([0-9]*) could not be read" "$WORK/whole.err" | tr '\n' ' ' || true)
            echo "$area KiB hanging ${HANG_MS} ms per read, via $via, whole scan: $took s; ${given:-nothing unreadable told}"
            [ "$via" = loop ] && losetup -d "$source"
            unserve
        done
    done
fi

serve 64
rm -rf "$WORK/out-cancel"
start=$(now)
"$KXSCAN" scan "$WORK/mount/card.img" --out "$WORK/out-cancel" >/dev/null 2>&1 &
scan=$!
sleep "$CANCEL_AFTER"
signalled=$(now)
kill -TERM "$scan"
status=0
wait "$scan" || status=$?
end=$(now)
unserve
echo "64 KiB hanging ${HANG_MS} ms per read, SIGTERM after ${CANCEL_AFTER} s: ended $(echo "$end - $signalled" | bc) s after it (exit $status, $(echo "$end - $start" | bc) s in all)"
