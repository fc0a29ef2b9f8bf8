#!/usr/bin/env python3
"""Writes a FAT32 card image whose files lie two at a time in alternating runs
of clusters, every file deleted: what the content pass and `--fs` meet on a
card whose files were written side by side.

usage: interleaved-card.py IMAGE CLUSTER_BYTES SEED FILE...

The card is made with mkfs.vfat and mcopy (FILEs in order, into the root);
then each pair of files (1st and 2nd, 3rd and 4th, ...) has its clusters laid
out again in alternating runs of 1-8 clusters (the seed picks the runs), its
FAT chains and the second file's first cluster written to match, and every
file is deleted with mdel. A trailing odd file stays contiguous.
"""
import os
import random
import struct
import subprocess
import sys


def main():
    image, cluster_bytes, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    files = sys.argv[4:]
    sector = 512
    per_cluster = cluster_bytes // sector
    data_bytes = sum((os.path.getsize(f) + cluster_bytes - 1) // cluster_bytes * cluster_bytes for f in files)
    # Room for the data, the FATs and FAT32's least cluster count.
    size = max(data_bytes * 5 // 4 + (4 << 20), (65525 + 1024) * cluster_bytes + (2 << 20))
    size = (size + (1 << 20) - 1) >> 20 << 20
    with open(image, 'wb') as out:
        out.truncate(size)
    subprocess.run(['mkfs.vfat', '-F', '32', '-S', str(sector), '-s', str(per_cluster), image], check=True,
                   stdout=subprocess.DEVNULL)
    names = []
    for i, f in enumerate(files):
        name = 'F%03d%s' % (i, os.path.splitext(f)[1][:4].upper())
        subprocess.run(['mcopy', '-i', image, f, '::' + name], check=True)
        names.append(name)

    with open(image, 'r+b') as card:
        boot = card.read(512)
        reserved = struct.unpack_from('<H', boot, 14)[0]
        fats = boot[16]
        fat_sectors = struct.unpack_from('<I', boot, 36)[0]
        root = struct.unpack_from('<I', boot, 44)[0]
        fat_at = reserved * sector
        data_at = (reserved + fats * fat_sectors) * sector

        def cluster_at(n):
            return data_at + (n - 2) * cluster_bytes

        card.seek(fat_at)
        fat = bytearray(card.read(fat_sectors * sector))

        def link(n):
            return struct.unpack_from('<I', fat, n * 4)[0] & 0x0FFFFFFF

        def chain(first):
            out = [first]
            while link(out[-1]) < 0x0FFFFFF8:
                out.append(link(out[-1]))
            return out

        # Root folder entries (short names) by name, with their places.
        entries = {}
        for n in chain(root):
            card.seek(cluster_at(n))
            block = card.read(cluster_bytes)
            for off in range(0, cluster_bytes, 32):
                e = block[off:off + 32]
                if e[0] in (0, 0xE5) or e[11] == 0x0F:
                    continue
                short = e[:8].decode('latin-1').rstrip() + '.' + e[8:11].decode('latin-1').rstrip()
                first = struct.unpack_from('<H', e, 20)[0] << 16 | struct.unpack_from('<H', e, 26)[0]
                entries[short.rstrip('.')] = (cluster_at(n) + off, first)

        rng = random.Random(seed)
        for p in range(0, len(names) - 1, 2):
            a_place, a_first = entries[names[p]]
            b_place, b_first = entries[names[p + 1]]
            a_chain, b_chain = chain(a_first), chain(b_first)
            slots = sorted(a_chain + b_chain)
            blobs = [open(files[p], 'rb').read(), open(files[p + 1], 'rb').read()]
            counts = [len(a_chain), len(b_chain)]
            owner_runs, turn = [], 0
            while counts[0] or counts[1]:
                if counts[turn] == 0:
                    turn ^= 1
                run = min(rng.randint(1, 8), counts[turn])
                owner_runs.append((turn, run))
                counts[turn] -= run
                turn ^= 1
            placed = [[], []]
            at = 0
            for owner, run in owner_runs:
                placed[owner].extend(slots[at:at + run])
                at += run
            for owner in (0, 1):
                clusters = placed[owner]
                for i, n in enumerate(clusters):
                    struct.pack_into('<I', fat, n * 4, clusters[i + 1] if i + 1 < len(clusters) else 0x0FFFFFFF)
                    card.seek(cluster_at(n))
                    piece = blobs[owner][i * cluster_bytes:(i + 1) * cluster_bytes]
                    card.write(piece + b'\0' * (cluster_bytes - len(piece)))
            card.seek(b_place + 20)
            card.write(struct.pack('<H', placed[1][0] >> 16))
            card.seek(b_place + 26)
            card.write(struct.pack('<H', placed[1][0] & 0xFFFF))
            assert placed[0][0] == a_first
        for copy in range(fats):
            card.seek(fat_at + copy * fat_sectors * sector)
            card.write(fat)

    for name in names:
        subprocess.run(['mdel', '-i', image, '::' + name], check=True)


if __name__ == '__main__':
    main()
