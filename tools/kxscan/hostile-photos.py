#!/usr/bin/python3
"""Writes the hostile photos that tools/kxscan/bench-hostile-photos.sh runs
kxscan on, each alone on a small image, and a 512 MiB medium of 100 of them.

usage: hostile-photos.py FOLDER

  base-65500.img     a baseline photo whose frame header claims 65,500 x 65,500
  prog-65500.img     the same, progressive
  prog-16k-64.img    a valid grey progressive photo of 16,384 x 16,384, 64 scans
  prog-16k-694.img   the same with 694 scans (every AC coefficient alone, its
                     low 10 bits in refinement scans of their own)
  prog-32k-64.img    the 64-scan photo with a frame header of 32,768 x 32,768
  prog-32k-694.img   the 694-scan photo with a frame header of 32,768 x 32,768
  prog-4k-694.img    a valid grey progressive photo of 4,096 x 4,096, 694 scans
                     (its coefficients fit the check's memory: its work and
                     scans bound it)
  hostile-100.img    512 MiB of random bytes holding 100 of the photos above,
                     in turn, on 512-byte borders
Photos are made with Pillow, and the grey progressive ones by a small
libjpeg program built here with cc (cjpeg takes at most 100 scans).
"""
import io
import os
import random
import subprocess
import sys

from PIL import Image

MIB = 1 << 20


def set_frame(jpeg, width, height):
    out = bytearray(jpeg)
    at = 2
    while at + 9 < len(out):
        code = out[at + 1]
        if code in (0xC0, 0xC1, 0xC2):
            out[at + 5:at + 9] = bytes([height >> 8, height & 255, width >> 8, width & 255])
            return bytes(out)
        at += 2 + (out[at + 2] << 8 | out[at + 3])
    raise ValueError('no frame header')


def small_photo(progressive):
    picture = Image.effect_noise((256, 192), 40).convert('RGB')
    buffer = io.BytesIO()
    picture.save(buffer, 'JPEG', quality=90, progressive=progressive)
    return buffer.getvalue()


# A grey gradient of SIDE x SIDE as a progressive JPEG on stdout: a DC scan,
# then a scan per AC coefficient sending all but its low REFINEMENTS bits, and
# a refinement scan per bit: 1 + 63 * (1 + REFINEMENTS) scans.
MAKER = r"""
#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>
int main(int argc, char** argv) {
    int side = atoi(argv[1]), refinements = atoi(argv[2]), n = 0;
    static jpeg_scan_info scans[1 + 63 * 14];
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, stdout);
    c.image_width = c.image_height = side;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    scans[n].comps_in_scan = 1, scans[n].component_index[0] = 0, scans[n].Ss = scans[n].Se = 0;
    scans[n].Ah = scans[n].Al = 0, ++n;
    for (int k = 1; k < 64; ++k) {
        scans[n].comps_in_scan = 1, scans[n].component_index[0] = 0, scans[n].Ss = scans[n].Se = k;
        scans[n].Ah = 0, scans[n].Al = refinements, ++n;
        for (int bit = refinements; bit > 0; --bit) {
            scans[n].comps_in_scan = 1, scans[n].component_index[0] = 0, scans[n].Ss = scans[n].Se = k;
            scans[n].Ah = bit, scans[n].Al = bit - 1, ++n;
        }
    }
    c.scan_info = scans, c.num_scans = n;
    jpeg_start_compress(&c, TRUE);
    JSAMPLE* row = malloc(side);
    for (int x = 0; x < side; ++x) row[x] = (JSAMPLE)(x * 255 / side);
    while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, &row, 1);
    jpeg_finish_compress(&c);
    return 0;
}
"""


def grey_progressive(folder, side, refinements):
    maker = os.path.join(folder, 'grey-progressive')
    if not os.path.exists(maker):
        with open(maker + '.c', 'w') as out:
            out.write(MAKER)
        subprocess.run(['cc', '-O2', '-o', maker, maker + '.c', '-ljpeg'], check=True)
    return subprocess.run([maker, str(side), str(refinements)], check=True, stdout=subprocess.PIPE).stdout


def write_alone(path, photo):
    with open(path, 'wb') as out:
        out.write(bytes(65536) + photo + bytes(-(65536 + len(photo)) % MIB + MIB))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    p64 = grey_progressive(folder, 16384, 0)
    p694 = grey_progressive(folder, 16384, 10)  # 1 + 63 * 11 scans
    photos = {
        'base-65500': set_frame(small_photo(False), 65500, 65500),
        'prog-65500': set_frame(small_photo(True), 65500, 65500),
        'prog-16k-64': p64,
        'prog-16k-694': p694,
        'prog-32k-64': set_frame(p64, 32768, 32768),
        'prog-32k-694': set_frame(p694, 32768, 32768),
        'prog-4k-694': grey_progressive(folder, 4096, 10),
    }
    for name, photo in photos.items():
        write_alone(os.path.join(folder, name + '.img'), photo)
    rng = random.Random(91)
    path = os.path.join(folder, 'hostile-100.img')
    with open(path + '.tmp', 'wb') as out:
        for _ in range(512):
            out.write(rng.randbytes(MIB))
        order = list(photos.values())
        for i in range(100):
            out.seek(i * 5 * MIB + rng.randrange(0, 3 * MIB) // 512 * 512)
            out.write(order[i % len(order)])
    os.rename(path + '.tmp', path)


if __name__ == '__main__':
    main()
