#!/usr/bin/env python3
"""Writes a program icon, kept as XPM for the window, as a PNG for the desktop's icon theme.

Takes the XPM files of hosts/wx/icons: one character per pixel, colours given as #RRGGBB or
None (transparent). Usage: xpm_to_png.py IN.xpm OUT.png
"""
import re
import struct
import sys
import zlib


def read_xpm(path):
    rows = re.findall(r'"([^"]*)"', open(path, encoding='ascii').read())
    width, height, ncolours, cpp = (int(v) for v in rows[0].split()[:4])
    if cpp != 1:
        sys.exit('%s: only one character per pixel is read' % path)
    colours = {}
    for line in rows[1:1 + ncolours]:
        key, words = line[0], line[1:].split()
        value = words[words.index('c') + 1]
        if value.lower() == 'none':
            colours[key] = (0, 0, 0, 0)
        else:
            colours[key] = (int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16), 255)
    pixels = rows[1 + ncolours:1 + ncolours + height]
    if len(pixels) != height or any(len(row) != width for row in pixels):
        sys.exit('%s: the picture is not %d x %d' % (path, width, height))
    return width, height, [[colours[c] for c in row] for row in pixels]


def write_png(path, width, height, pixels):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b''.join(b'\0' + bytes(v for pixel in row for v in pixel) for row in pixels)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                  chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit('usage: xpm_to_png.py IN.xpm OUT.png')
    write_png(sys.argv[2], *read_xpm(sys.argv[1]))
