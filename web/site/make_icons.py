#!/usr/bin/env python3
"""Writes the page's icons, icon-192.png and icon-512.png, beside this script.

The picture is the signal itself: on the ZX81's dark grey, three bursts of
pulses as a 0 bit and a 1 bit look on a tape (four and nine pulses, each
followed by its silence), in the light grey of the machine's characters.
The PNGs are written with the standard library alone (zlib), so that the
same script gives the same bytes anywhere.

Usage: make_icons.py [FOLDER]
"""

import pathlib
import struct
import sys
import zlib

BACKGROUND = (0x20, 0x22, 0x25)
PULSE = (0xE8, 0xE6, 0xDF)
# The bursts, left to right: pulses in the burst. A 0 bit has four, a 1 bit nine.
BURSTS = (4, 9, 4)


def picture(size):
    """Rows of RGB pixels: the bursts across the middle, each pulse a bar
    as tall as half the icon, with the silences between them."""
    unit = size / 64.0  # the picture is drawn on a grid of 64
    bars = []
    x = 6.0
    for pulses in BURSTS:
        for _ in range(pulses):
            bars.append((x, x + 1.2))
            x += 2.4
        x += 5.0
    top, bottom = 16.0, 48.0
    rows = []
    for row in range(size):
        y = (row + 0.5) / unit
        line = bytearray()
        for column in range(size):
            x = (column + 0.5) / unit
            inside = top <= y < bottom and any(left <= x < right for left, right in bars)
            baseline = 47.0 <= y < 48.5 and 4.0 <= x < 60.0
            line += bytes(PULSE if inside or baseline else BACKGROUND)
        rows.append(bytes(line))
    return rows


def png(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent
    for size in (192, 512):
        (folder / f"icon-{size}.png").write_bytes(png(picture(size), size))


if __name__ == "__main__":
    main()
