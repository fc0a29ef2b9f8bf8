#!/usr/bin/python3
# Hand-run differential campaign of the file-system pass against The Sleuth
# Kit (not run by CI). Each round makes a card with mkfs.vfat and mtools
# (FAT12, FAT16 or FAT32, clusters of 512 bytes to 64 KiB) holding real photos
# in a fragmented order, damages its FAT in one way, then scans it with
# `kxscan scan --fs` and checks, live file by live file (icat on the card as
# it was before the damage is the reference):
#   - a file written under its whole name has the reference's bytes;
#   - a file kept as partial holds a prefix of the reference's bytes;
#   - a file lost or partial makes the exit status 3; no crash, no hang.
# Kinds: none, FAT32 ends written 0xFFFFFFFF, FAT32 links with their top bits
# set, a blank first copy, a first copy erased to 0xFF, FAT32 with mirroring
# off and a stale first copy, a first copy that does not hold together, a size
# shorter than the chain, a chain broken at a free, out-of-range, reserved or
# end link, a free first link (its first cluster only), a first copy erased to
# 0xFF over its free half (the intact copy holds the deleted photos), a deleted
# photo under a later deleted one (over its start, or on FAT32 its middle or
# end): the earlier is never whole-named, only a prefix of its bytes, and the
# later comes back whole.
#
# usage: tools/kxscan/fat-campaign.py [--rounds N] [--seed S] [--kxscan PATH] [--work DIR]
import argparse
import hashlib
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SAMPLES = "/usr/share/forensics-samples/original-files/"
PHOTOS = ["pic1/IMG-20191006-WA0002.jpg", "pic1/IMG_1054.JPG", "pic1/debian_logo.jpg", "pic1/empty.jpg",
          "pic1/IMG_20200827_231612.jpg", "pic2/d-debian.jpg", "pic2/IMG_20200124_231153.jpg", "pic1/debian.png"]
KINDS = ["none", "ends-ffffffff", "top-bits", "blank-copy1", "erased-copy1", "mirroring-off", "copy1-refused",
         "size-shorter", "break-free", "break-range", "break-reserved", "break-end", "first-link-free",
         "half-erased-copy1", "deleted-over-deleted"]
# bits, MiB, mkfs options
CARDS = [(12, 7, "-s 4"), (12, 15, "-s 8"), (12, 16, "-s 16"), (12, 16, "-s 32"), (12, 32, "-s 64"),
         (12, 16, "-S 2048 -s 8"), (16, 16, "-s 1"), (16, 16, "-s 4"), (16, 40, "-s 16"), (32, 40, "-s 1"),
         (32, 64, "-s 2")]
ENV = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin", MTOOLS_SKIP_CHECK="1", LANG="C.UTF-8")


def run(args, **kw):
    return subprocess.run(args, env=ENV, capture_output=True, **kw)


class Card:
    def __init__(self, data):
        self.b = bytearray(data)
        b = self.b
        self.bps = struct.unpack_from("<H", b, 11)[0]
        self.cluster = b[13] * self.bps
        self.fat_start = struct.unpack_from("<H", b, 14)[0] * self.bps
        self.fats = b[16]
        fat16 = struct.unpack_from("<H", b, 22)[0]
        self.fat32 = fat16 == 0
        self.fat_bytes = (struct.unpack_from("<I", b, 36)[0] if self.fat32 else fat16) * self.bps
        root = (struct.unpack_from("<H", b, 17)[0] * 32 + self.bps - 1) // self.bps * self.bps
        self.data = self.fat_start + self.fats * self.fat_bytes + root
        total = struct.unpack_from("<H", b, 19)[0] or struct.unpack_from("<I", b, 32)[0]
        self.clusters = (total * self.bps - self.data) // self.cluster
        self.bits = 32 if self.fat32 else 12 if self.clusters < 4085 else 16

    def get(self, cluster, copy=0):
        at = self.fat_start + copy * self.fat_bytes
        if self.bits == 32:
            return struct.unpack_from("<I", self.b, at + 4 * cluster)[0] & 0x0FFFFFFF
        if self.bits == 16:
            return struct.unpack_from("<H", self.b, at + 2 * cluster)[0]
        v = struct.unpack_from("<H", self.b, at + cluster * 3 // 2)[0]
        return v >> 4 if cluster % 2 else v & 0xFFF

    def set(self, cluster, value, copies=None):
        for copy in (range(self.fats) if copies is None else copies):
            at = self.fat_start + copy * self.fat_bytes
            if self.bits == 32:
                struct.pack_into("<I", self.b, at + 4 * cluster, value)
            elif self.bits == 16:
                struct.pack_into("<H", self.b, at + 2 * cluster, value)
            else:
                p = at + cluster * 3 // 2
                old = struct.unpack_from("<H", self.b, p)[0]
                new = (old & 0x000F) | (value << 4) if cluster % 2 else (old & 0xF000) | (value & 0xFFF)
                struct.pack_into("<H", self.b, p, new)

    def end(self):
        return {12: 0xFFF, 16: 0xFFFF, 32: 0x0FFFFFFF}[self.bits]

    def chain(self, first):
        chain = [first]
        while len(chain) < 100000:
            n = self.get(chain[-1])
            if n < 2 or n >= (self.end() & ~7):
                break
            chain.append(n)
        return chain


def entries(card, name):
    """Offsets of the short entries named `name` (11 bytes)."""
    return [m.start() for m in re.finditer(re.escape(name.encode()), bytes(card.b))
            if m.start() % 32 == 0 and card.b[m.start() + 11] == 0x20]


def reference(image):
    """Live files: path -> (inode, bytes) by fls and icat."""
    files = {}
    out = run(["fls", "-r", "-p", image]).stdout.decode(errors="replace")
    for line in out.splitlines():
        m = re.match(r"^r/r (\d+):\t(.*)$", line)
        if m and not m.group(2).startswith("$"):
            files[m.group(2)] = run(["icat", image, m.group(1)]).stdout
    return files


def written(out):
    files = {}
    for folder, _, names in os.walk(out):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, out)] = f.read()
    return files


def one_round(rng, work, kxscan, kind):
    bits, mib, options = rng.choice([c for c in CARDS if kind not in ("ends-ffffffff", "top-bits", "mirroring-off")
                                     or c[0] == 32])
    image = os.path.join(work, "card.img")
    if os.path.exists(image):
        os.remove(image)
    with open(image, "wb") as f:
        f.truncate(mib << 20)
    if run(["mkfs.vfat", "-F", str(bits)] + options.split() + [image]).returncode != 0:
        return None
    run(["mmd", "-i", image, "::/DCIM", "::/DCIM/100CARD"])
    photos = rng.sample(PHOTOS, rng.randint(3, len(PHOTOS)))
    names = []
    for i, photo in enumerate(photos):
        name = "P%03d.JPG" % i
        run(["mcopy", "-i", image, SAMPLES + photo, "::/DCIM/100CARD/" + name])
        names.append(name)
        if i % 3 == 1 and rng.random() < 0.7:
            run(["mdel", "-i", image, "::/DCIM/100CARD/" + name])
            names.pop()
            if bits == 32:  # no next-free hint: the hole is filled
                with open(image, "r+b") as f:
                    data = bytearray(f.read(512))
                    f.seek(struct.unpack_from("<H", data, 48)[0] * 512 + 492)
                    f.write(b"\xff\xff\xff\xff")
    over = {}
    if kind == "deleted-over-deleted":
        # An older photo deleted, a later one placed over its start (or, on
        # FAT32, at a cluster the hint gives) and deleted too.
        older, later = rng.sample([p for p in PHOTOS if os.path.getsize(SAMPLES + p) > 20000], 2)
        if os.path.getsize(SAMPLES + older) < os.path.getsize(SAMPLES + later):
            older, later = later, older
        local = os.path.join(work, "stamped")
        os.makedirs(local, exist_ok=True)
        run(["mmd", "-i", image, "::/OLD", "::/NEW"])
        # Stamped after the photos written before (a day and two days on).
        for photo, name, when in ((older, "AAAA.JPG", "+1 day"), (later, "BBBB.JPG", "+2 days")):
            shutil.copy(SAMPLES + photo, os.path.join(local, name))
            run(["touch", "-d", when, os.path.join(local, name)])
            if name == "BBBB.JPG":
                run(["mdel", "-i", image, "::/OLD/AAAA.JPG"])
                with open(image, "r+b") as f:
                    data = bytearray(f.read(512))
                    if bits == 32:
                        first = over["first"]
                        hint = 0xFFFFFFFF if rng.random() < 0.4 else first + rng.randrange(
                            0, os.path.getsize(SAMPLES + older) // (data[13] * 512)) - 1
                        f.seek(struct.unpack_from("<H", data, 48)[0] * 512 + 492)
                        f.write(struct.pack("<I", hint & 0xFFFFFFFF))
            if run(["mcopy", "-m", "-i", image, os.path.join(local, name),
                    "::/" + ("OLD/" if name[0] == "A" else "NEW/") + name]).returncode != 0:
                return None
            with open(image, "rb") as f:
                c = Card(f.read())
            e = entries(c, name.replace(".", "    "))
            if not e:
                return None
            over[name] = struct.unpack_from("<H", c.b, e[0] + 26)[0] | (
                struct.unpack_from("<H", c.b, e[0] + 20)[0] << 16 if c.bits == 32 else 0)
            if name == "AAAA.JPG":
                over["first"] = over[name]
        run(["mdel", "-i", image, "::/NEW/BBBB.JPG"])
        # Over it when the later one starts inside the clusters the older one
        # took (read on from its first, as its chain is gone).
        span = -(-os.path.getsize(SAMPLES + older) // c.cluster)
        under = over["AAAA.JPG"] <= over["BBBB.JPG"] < over["AAAA.JPG"] + span
        del over["AAAA.JPG"], over["BBBB.JPG"]
        with open(SAMPLES + older, "rb") as f:
            over["OLD/?AAA.JPG"] = (f.read(), "overwritten" if under else "whole-or-partial")
        with open(SAMPLES + later, "rb") as f:
            over["NEW/?BBB.JPG"] = (f.read(), "whole")
        over.pop("first")
    if kind == "half-erased-copy1":
        # A deleted folder of photos in the half to be erased.
        run(["mmd", "-i", image, "::/GONE"])
        gone = rng.sample(PHOTOS, 3)
        for i, photo in enumerate(gone):
            if run(["mcopy", "-i", image, SAMPLES + photo, "::/GONE/G%03d.JPG" % i]).returncode != 0:
                return None
        run(["mdeltree", "-i", image, "::/GONE"])
        for i, photo in enumerate(gone):
            with open(SAMPLES + photo, "rb") as f:
                over["?ONE/?%03d.JPG" % i] = (f.read(), "kept")
    before = reference(image)
    with open(image, "rb") as f:
        card = Card(f.read())
    expected = {path: (content, "whole") for path, content in before.items()}
    expected.update(over)
    bad = []
    live = [(n, entries(card, n.split(".")[0].ljust(8) + n.split(".")[1].ljust(3))) for n in names]
    live = [(n, e[0]) for n, e in live if e]
    if kind in ("ends-ffffffff", "top-bits"):
        for copy in range(card.fats):
            for c in range(2, card.clusters + 2):
                v = struct.unpack_from("<I", card.b, card.fat_start + copy * card.fat_bytes + 4 * c)[0]
                if v == 0 or v == 0x0FFFFFF7:
                    continue
                if kind == "ends-ffffffff" and v >= 0x0FFFFFF8:
                    card.set(c, 0xFFFFFFFF, [copy])
                elif kind == "top-bits" and v < 0x0FFFFFF0:
                    card.set(c, v | rng.randint(1, 15) << 28, [copy])
    elif kind == "blank-copy1":
        card.b[card.fat_start:card.fat_start + card.fat_bytes] = bytes(card.fat_bytes)
    elif kind == "erased-copy1":
        card.b[card.fat_start:card.fat_start + card.fat_bytes] = b"\xff" * card.fat_bytes
    elif kind == "half-erased-copy1":
        last = max([c for c in range(2, card.clusters + 2) if card.get(c) != 0] or [2])
        at = card.fat_start + (last + 1) * card.bits // 8 + 1
        card.b[at:card.fat_start + card.fat_bytes] = b"\xff" * (card.fat_start + card.fat_bytes - at)
    elif kind == "mirroring-off":
        stale = bytes(card.b[card.fat_start:card.fat_start + card.fat_bytes])
        with open(image, "wb") as f:
            f.write(card.b)
        run(["mmd", "-i", image, "::/DCIM/101CARD"])
        run(["mcopy", "-i", image, SAMPLES + "pic2/d-debian.jpg", "::/DCIM/101CARD/NEW.JPG"])
        expected = {path: (content, "whole") for path, content in reference(image).items()}
        with open(image, "rb") as f:
            card = Card(f.read())
        card.b[card.fat_start:card.fat_start + card.fat_bytes] = stale
        for boot in (0, 6 * 512):
            struct.pack_into("<H", card.b, boot + 40, 0x81)
    elif kind == "copy1-refused":
        for c in range(2, card.clusters + 2):
            if card.get(c) != 0:
                card.set(c, c, [0])
        sector = (card.fat_start + card.fat_bytes) // 512 + rng.randint(0, 2)
        bad = ["--bad", "%d-%d" % (sector, sector + 1)]
        # Files whose chain (in copy 2) has a link in that sector may be partial.
        for path, (content, _) in list(expected.items()):
            expected[path] = (content, "whole-or-partial")
    elif live:
        name, entry = rng.choice(live)
        path = "DCIM/100CARD/" + name
        size = struct.unpack_from("<I", card.b, entry + 28)[0]
        first = struct.unpack_from("<H", card.b, entry + 26)[0] | (
            struct.unpack_from("<H", card.b, entry + 20)[0] << 16 if card.bits == 32 else 0)
        chain = card.chain(first)
        if kind == "size-shorter" and size > 1:
            new = rng.randint(1, size - 1)
            struct.pack_into("<I", card.b, entry + 28, new)
            expected[path] = (before[path][:new], "whole")
        elif kind == "first-link-free" and size > card.cluster:
            card.set(first, 0)
            expected[path] = (before[path][:card.cluster], "partial")
        elif kind.startswith("break") and len(chain) > 1:
            at = rng.randrange(0, len(chain) - 1)
            link = {"break-free": 0, "break-range": card.clusters + 2 + rng.randint(0, 50),
                    "break-reserved": card.end() - 8 - rng.randint(1, 7) if card.bits != 12 else 0xFF0 + rng.randint(0, 6),
                    "break-end": card.end()}[kind]
            card.set(chain[at], link)
            expected[path] = (before[path][:(at + 1) * card.cluster], "partial")
    with open(image, "wb") as f:
        f.write(card.b)
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    try:
        scan = run(["timeout", "120", kxscan, "scan", image, "--out", out, "--fs"] + bad)
    except Exception as e:  # noqa
        return [f"{kind}: could not run: {e}"]
    faults = []
    if scan.returncode not in (0, 3):
        faults.append(f"exit {scan.returncode}: {scan.stderr.decode(errors='replace')[-300:]}")
    got = written(out)
    lost_or_partial = False
    for path, (content, how) in expected.items():
        stem, dot, ext = path.rpartition(".")
        partial = f"{stem}.partial.{ext}"
        if path in got:
            if how == "overwritten":
                faults.append(f"{path}: whole-named although a later file lies over it")
            elif got[path] != content:
                faults.append(f"{path}: whole-named with other bytes ({hashlib.md5(got[path]).hexdigest()} vs "
                              f"{hashlib.md5(content).hexdigest()})")
            elif how == "partial":
                faults.append(f"{path}: whole although its chain breaks")
        elif partial in got:
            lost_or_partial = True
            if not content.startswith(got[partial]):
                faults.append(f"{partial}: not a prefix of its bytes")
            if how == "whole":
                faults.append(f"{path}: partial although the reference gives it whole")
        else:
            lost_or_partial = True
            faults.append(f"{path}: lost") if how in ("whole", "kept") else None
    if lost_or_partial and scan.returncode != 3:
        faults.append(f"a file lost or partial, exit {scan.returncode}")
    return [f"FAT{bits} {options} {kind}: {f}" for f in faults]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=len(KINDS) * 4)
    parser.add_argument("--seed", type=int, default=20261214)
    parser.add_argument("--kxscan", default=os.path.join(os.path.dirname(__file__), "../../build/tools/kxscan/kxscan"))
    parser.add_argument("--work")
    args = parser.parse_args()
    if not os.path.exists(SAMPLES):
        sys.exit("needs forensics-samples-files")
    work = args.work or tempfile.mkdtemp(prefix="kxscan-fat-campaign.")
    rng = random.Random(args.seed)
    faults = 0
    for r in range(args.rounds):
        kind = KINDS[r % len(KINDS)]
        found = one_round(rng, work, args.kxscan, kind)
        if found is None:
            print(f"round {r}: {kind}: card not made")
            continue
        for fault in found:
            print(f"round {r}: {fault}")
        faults += len(found)
    print(f"{args.rounds} rounds, {faults} faults")
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
