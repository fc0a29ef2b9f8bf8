#!/usr/bin/env python3
"""Writes the media that tools/kxscan/bench-content.sh runs kxscan's content
pass on.

usage: hostile-content.py FOLDER JPEG TIFF SAMPLES_FOLDER

JPEG is a camera JPEG, TIFF a TIFF whose first directory has a tag of count 1,
SAMPLES_FOLDER a folder of sample files of many types.

  wav-1m.img        1 MiB: a RIFF/WAVE header whose sizes say 0x7FFFFFFF at
                    the start of every sector
  tiff-16m.img      16 MiB: 16 copies of TIFF, one tag's count set to
                    0x04000001
  heads-16m.img     16 MiB: every sector starts with the first 16 bytes of
                    another sample file
  jpeg-18m.img      the first 512 bytes of JPEG repeated over 18 MiB
  jpeg-64m.img      the same over 64 MiB
  random-18m.img    random bytes, 18 MiB
  random-64m.img    random bytes, 64 MiB
"""
import os
import struct
import sys

SECTOR = 512
MIB = 1 << 20


def wav_header():
    return (b'RIFF' + struct.pack('<I', 0x7FFFFFFF) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 2, 44100, 176400, 4, 16) + b'data' + struct.pack('<I', 0x7FFFFFFF))


def tiff_with_big_count(data):
    """The first tag of the first directory whose count is 1 gets 0x04000001."""
    little = data[:2] == b'II'
    order = '<' if little else '>'
    ifd = struct.unpack(order + 'I', data[4:8])[0]
    count = struct.unpack(order + 'H', data[ifd:ifd + 2])[0]
    out = bytearray(data)
    for i in range(count):
        at = ifd + 2 + 12 * i
        if struct.unpack(order + 'I', data[at + 4:at + 8])[0] == 1:
            out[at + 4:at + 8] = struct.pack(order + 'I', 0x04000001)
            return bytes(out)
    raise SystemExit('no tag with count 1')


def write(path, size, sector):
    with open(path, 'wb') as f:
        for offset in range(0, size, SECTOR):
            f.write(sector(offset // SECTOR))


def main():
    folder, jpeg, tiff, samples = sys.argv[1:5]
    os.makedirs(folder, exist_ok=True)
    header = wav_header()
    write(os.path.join(folder, 'wav-1m.img'), MIB, lambda i: header + bytes(SECTOR - len(header)))

    bent = tiff_with_big_count(open(tiff, 'rb').read())
    with open(os.path.join(folder, 'tiff-16m.img'), 'wb') as f:
        for i in range(16):
            f.write(bent + bytes(MIB - len(bent)))

    heads = []
    for name in sorted(os.listdir(samples)):
        with open(os.path.join(samples, name), 'rb') as f:
            head = f.read(16)
        if len(head) == 16:
            heads.append(head)
    write(os.path.join(folder, 'heads-16m.img'), 16 * MIB,
          lambda i: heads[i % len(heads)] + bytes((i * 7 + j) & 0xFF for j in range(SECTOR - 16)))

    first = open(jpeg, 'rb').read(SECTOR)
    for mib in (18, 64):
        with open(os.path.join(folder, 'jpeg-%dm.img' % mib), 'wb') as f:
            f.write(first * (mib * MIB // SECTOR))
        with open(os.path.join(folder, 'random-%dm.img' % mib), 'wb') as f:
            f.write(os.urandom(mib * MIB))


if __name__ == '__main__':
    main()
