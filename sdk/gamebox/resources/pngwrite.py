"""The bundle image scripts' shared drawing: RGBA rows to PNG bytes with zlib
alone, and shapes filled by coverage."""

import struct
import zlib


def png(pixels):
    """RGBA rows → PNG bytes."""
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(sum((list(p) for p in row), [])) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def draw(size, colour, inside):
    """A size x size image of `colour`, each pixel's alpha its coverage from
    4 x 4 samples of `inside(x, y)`."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            hits = sum(inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4))
            row.append(colour + (round(255 * hits / 16),))
        rows.append(row)
    return rows
