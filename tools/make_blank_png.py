#!/usr/bin/env python3
"""Writes the blank icon as a fully transparent square PNG, for the desktop's
icon themes. Usage: make_blank_png.py SIZE OUTPUT_PNG"""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def blank_png(size):
    # 8-bit RGBA, every pixel (0, 0, 0, 0); each row starts with filter type 0.
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    rows = (b"\0" + bytes(4 * size)) * size
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as f:
        f.write(blank_png(int(sys.argv[1])))
