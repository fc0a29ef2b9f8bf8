#!/usr/bin/env python3
"""Writes the hostile media that tools/kxscan/bench-hostile.sh runs kxscan on.

usage: hostile-images.py FOLDER

  nested-2000.img   FAT16, 2,000 folders each inside the previous one, 5,000
                    files spread over the levels
  nested-10000.img  FAT16, 10,000 folders each inside the previous one, a
                    file in the deepest
  nested-30000.img  the same 30,000 deep
  wide-2000.img     FAT16, one folder holding 2,000 folders with a file each
  mbr-chain.img     32 MiB: 1,000 master-boot-record-like sectors whose
                    extended partitions all lead into one chain of 4,000
                    extended boot records
  self-dirs.img     32 MiB: a directory start naming its own cluster in every
                    second sector
  root-65535.img    a FAT16 volume with files whose boot sector says 65,535
                    root entries
  deleted-full.img  a full FAT16 volume whose folder lists 32,000 deleted
                    files of 4 GiB each
  deleted-names-2048.img, deleted-names-4096.img, deleted-names-8x4096.img
                    FAT16 volumes with one folder of 2,048 or 4,096
                    one-sector clusters, or 8 folders of 4,096, full of
                    deleted long-name parts sharing one checksum
  merged-dirs.img   FAT16, 500 folders whose chains all run into one tail
                    of 30,000 clusters full of deleted long-name parts (and
                    1,500 one-cluster chains, so that the FAT is plausible)
"""
import os
import struct
import sys

SECTOR = 512
STAMP_TIME = (12 << 11) | (30 << 5)
STAMP_DATE = (40 << 9) | (6 << 5) | 15


def entry(name11, attributes, cluster, size):
    return struct.pack('<11sBBBHHHHHHHI', name11, attributes, 0, 0, STAMP_TIME, STAMP_DATE, STAMP_DATE,
                       cluster >> 16, STAMP_TIME, STAMP_DATE, cluster & 0xFFFF, size)


def short_name(prefix, number):
    base = ('%s%d' % (prefix, number)).encode()[:8]
    return base.ljust(8) + b'BIN'


class Fat16:
    """A FAT16 volume of 1-sector clusters, 512 root entries, 2 FATs."""

    def __init__(self, clusters):
        self.clusters = max(clusters, 4100)
        self.fat_sectors = ((self.clusters + 2) * 2 + SECTOR - 1) // SECTOR
        self.root_start = 1 + 2 * self.fat_sectors
        self.data_start = self.root_start + 32
        self.total = self.data_start + self.clusters
        self.image = bytearray(self.total * SECTOR)
        self.fat = [0xFFF8, 0xFFFF] + [0] * self.clusters
        self.next_cluster = 2
        self.root = []

    def allocate(self):
        cluster = self.next_cluster
        self.next_cluster += 1
        self.fat[cluster] = 0xFFFF
        return cluster

    def cluster_offset(self, cluster):
        return (self.data_start + cluster - 2) * SECTOR

    def write_directory(self, cluster, entries):
        assert len(entries) <= 16
        at = self.cluster_offset(cluster)
        data = b''.join(entries)
        self.image[at:at + len(data)] = data

    def add_file(self, name11, number):
        cluster = self.allocate()
        content = (b'file %d ' % number) * 8
        at = self.cluster_offset(cluster)
        self.image[at:at + len(content)] = content
        return entry(name11, 0x20, cluster, len(content))

    def finish(self, root_entries=512):
        boot = bytearray(SECTOR)
        boot[0:3] = b'\xEB\x3C\x90'
        boot[3:11] = b'MSWIN4.1'
        struct.pack_into('<HBHBHHBHHHII', boot, 11, SECTOR, 1, 1, 2, root_entries, 0, 0xF8, self.fat_sectors, 63,
                         255, 0, self.total)
        boot[38] = 0x29
        boot[43:54] = b'HOSTILE    '
        boot[54:62] = b'FAT16   '
        boot[510:512] = b'\x55\xAA'
        self.image[0:SECTOR] = boot
        fat = struct.pack('<%dH' % len(self.fat), *self.fat)
        for copy in range(2):
            at = (1 + copy * self.fat_sectors) * SECTOR
            self.image[at:at + len(fat)] = fat
        root = b''.join(self.root)
        at = self.root_start * SECTOR
        self.image[at:at + len(root)] = root
        return self.image


def nested(levels, files, deepest=False):
    """`levels` folders each inside the previous one; `files` spread over the
    levels from the top, or with `deepest` one in each of the deepest levels."""
    volume = Fat16(levels + files + 16)
    volume.root.append(entry(b'HOSTILE    ', 0x08, 0, 0))
    clusters = [volume.allocate() for _ in range(levels)]
    if deepest:
        per_level = [0] * (levels - files) + [1] * files
    else:
        per_level = [files // levels + (1 if i < files % levels else 0) for i in range(levels)]
    number = 0
    for level, cluster in enumerate(clusters):
        parent = clusters[level - 1] if level else 0
        entries = [entry(b'.          ', 0x10, cluster, 0), entry(b'..         ', 0x10, parent, 0)]
        if level + 1 < levels:
            entries.append(entry(short_name('D', level + 1)[:8] + b'   ', 0x10, clusters[level + 1], 0))
        for _ in range(per_level[level]):
            entries.append(volume.add_file(short_name('F', number), number))
            number += 1
        volume.write_directory(cluster, entries)
    volume.root.append(entry(b'D0         ', 0x10, clusters[0], 0))
    return volume.finish()


def wide(folders):
    """One folder holding `folders` folders side by side, each with one file."""
    volume = Fat16(2 * folders + folders // 16 + 32)
    listing = [volume.allocate() for _ in range((folders + 2) // 16 + 1)]
    for previous, cluster in zip(listing, listing[1:]):
        volume.fat[previous] = cluster
    entries = [entry(b'.          ', 0x10, listing[0], 0), entry(b'..         ', 0x10, 0, 0)]
    for number in range(folders):
        cluster = volume.allocate()
        volume.write_directory(cluster, [entry(b'.          ', 0x10, cluster, 0),
                                         entry(b'..         ', 0x10, listing[0], 0),
                                         volume.add_file(short_name('F', number), number)])
        entries.append(entry(short_name('D', number)[:8] + b'   ', 0x10, cluster, 0))
    for i, cluster in enumerate(listing):
        volume.write_directory(cluster, entries[16 * i:16 * (i + 1)])
    volume.root.append(entry(b'WIDE       ', 0x10, listing[0], 0))
    return volume.finish()


def record(entries):
    """A partition record (MBR or EBR) from up to four (type, start, count)."""
    data = bytearray(SECTOR)
    for i, (kind, start, count) in enumerate(entries):
        struct.pack_into('<B3sB3sII', data, 446 + 16 * i, 0, b'\0\0\0', kind, b'\0\0\0', start, count)
    data[510:512] = b'\x55\xAA'
    return data


def mbr_chain(size=32 << 20, masters=1000, chain=4000):
    image = bytearray(size)
    first = 8192  # where the chain starts
    for m in range(masters):
        image[m * SECTOR:(m + 1) * SECTOR] = record([(0x0C, 100000, 1000), (0x05, first - m, chain + 1)])
    for k in range(chain):
        at = first + k
        link = [(0x05, k + 1, 1)] if k + 1 < chain else []
        image[at * SECTOR:(at + 1) * SECTOR] = record([(0x0C, 1, 1)] + link)
    return image


def self_dirs(size=32 << 20):
    image = bytearray(size)
    for sector in range(0, size // SECTOR, 2):
        cluster = sector // 2 + 2  # 1 KiB clusters with cluster 2 at sector 0
        data = entry(b'.          ', 0x10, cluster, 0) + entry(b'..         ', 0x10, 0, 0) + \
            entry(b'FILE    BIN', 0x20, cluster, 100)
        image[sector * SECTOR:sector * SECTOR + len(data)] = data
    return image


def root_65535():
    volume = Fat16(6000)
    for number in range(40):
        volume.root.append(volume.add_file(short_name('FILE', number), number))
    return volume.finish(root_entries=65535)


def deleted_full(files=32000):
    volume = Fat16(60000)
    folder = [volume.allocate() for _ in range(files // 16)]
    for previous, cluster in zip(folder, folder[1:]):
        volume.fat[previous] = cluster
    for i, cluster in enumerate(folder):
        entries = [entry(b'\xE5' + short_name('F', i * 16 + k)[1:], 0x20, 2, 0xFFFFFFFF) for k in range(16)]
        if i == 0:
            entries[0] = entry(b'.          ', 0x10, cluster, 0)
            entries[1] = entry(b'..         ', 0x10, 0, 0)
        volume.write_directory(cluster, entries)
    for cluster in range(volume.next_cluster, volume.clusters + 2):
        volume.fat[cluster] = 0xFFFF  # every other cluster in use
    volume.root.append(entry(b'DELETED    ', 0x10, folder[0], 0))
    return volume.finish()


def deleted_name_part(text):
    """A deleted long-name part: 13 UTF-16 units of `text`, checksum 0x42."""
    units = [ord(c) for c in text[:13]]
    units += [0] * (13 - len(units))
    part = bytearray(32)
    part[0] = 0xE5
    part[11] = 0x0F
    part[13] = 0x42
    for unit, at in zip(units, (1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30)):
        struct.pack_into('<H', part, at, unit)
    return bytes(part)


def deleted_names(folders, clusters):
    volume = Fat16(folders * clusters + 16)
    part = deleted_name_part('abcdefghijklm')
    for number in range(folders):
        folder = [volume.allocate() for _ in range(clusters)]
        for previous, cluster in zip(folder, folder[1:]):
            volume.fat[previous] = cluster
        for i, cluster in enumerate(folder):
            entries = [part] * 16
            if i == 0:
                entries[0] = entry(b'.          ', 0x10, cluster, 0)
                entries[1] = entry(b'..         ', 0x10, 0, 0)
            volume.write_directory(cluster, entries)
        volume.root.append(entry(short_name('N', number)[:8] + b'   ', 0x10, folder[0], 0))
    return volume.finish()


def merged_dirs(folders=500, tail=30000):
    volume = Fat16(4 * folders + tail + 16)
    part = deleted_name_part('abcdefghijklm')
    heads = [volume.allocate() for _ in range(folders)]
    shared = [volume.allocate() for _ in range(tail)]
    for _ in range(3 * folders):
        volume.allocate()  # chains of one cluster: the joins leave the FAT plausible
    for previous, cluster in zip(shared, shared[1:]):
        volume.fat[previous] = cluster
    for cluster in shared:
        volume.write_directory(cluster, [part] * 16)
    for number, cluster in enumerate(heads):
        volume.fat[cluster] = shared[0]
        volume.write_directory(cluster, [entry(b'.          ', 0x10, cluster, 0), entry(b'..         ', 0x10, 0, 0)] +
                               [part] * 14)
        volume.root.append(entry(short_name('M', number)[:8] + b'   ', 0x10, cluster, 0))
    return volume.finish()


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    images = {
        'nested-2000.img': lambda: nested(2000, 5000),
        'nested-10000.img': lambda: nested(10000, 1, deepest=True),
        'nested-30000.img': lambda: nested(30000, 1, deepest=True),
        'wide-2000.img': lambda: wide(2000),
        'mbr-chain.img': mbr_chain,
        'self-dirs.img': self_dirs,
        'root-65535.img': root_65535,
        'deleted-full.img': deleted_full,
        'deleted-names-2048.img': lambda: deleted_names(1, 2048),
        'deleted-names-4096.img': lambda: deleted_names(1, 4096),
        'deleted-names-8x4096.img': lambda: deleted_names(8, 4096),
        'merged-dirs.img': merged_dirs,
    }
    for name, make in images.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(make())


if __name__ == '__main__':
    main()
