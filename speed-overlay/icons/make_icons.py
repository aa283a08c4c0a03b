#!/usr/bin/env python3
"""Draws the overlay's three icons and prints them as Base64 PNG text
(the source keeps the text): a rocket outline (69 x 69), a slider knob
(20 x 20), both 8-bit RGBA, and a close cross in a light circle (60 x 60,
16-bit RGBA). Standard library only."""
import base64, math, struct, sys, zlib

def png(width, height, depth, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..1, sampled 4x4 per pixel."""
    top = (1 << depth) - 1
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            acc = [0.0] * 4
            for sy in range(4):
                for sx in range(4):
                    c = pixel(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)
                    for i in range(4):
                        acc[i] += c[i] / 16
            values = [round(v * top) for v in acc]
            rows += struct.pack(">4H" if depth == 16 else "4B", *values)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, depth, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")

def near_segment(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= width / 2

def rocket(x, y):
    # A rocket pointing up-right: body outline, window, fins, flame.
    u, v = (x - 34.5) / 34.5, (y - 34.5) / 34.5
    c, s = math.cos(math.pi / 4), math.sin(math.pi / 4)
    bx, by = u * c - v * s, u * s + v * c  # rotated so the nose points up
    stroke = 0.07
    body = (bx / 0.28) ** 2 + (by / 0.62) ** 2
    on = abs(math.sqrt(body) - 1) * 0.3 < stroke / 2 and by < 0.45
    on |= abs(math.hypot(bx, by + 0.15) - 0.12) < stroke / 2
    on |= near_segment(bx, by, -0.26, 0.25, -0.5, 0.6, stroke) or near_segment(bx, by, 0.26, 0.25, 0.5, 0.6, stroke)
    on |= near_segment(bx, by, -0.5, 0.6, -0.2, 0.5, stroke) or near_segment(bx, by, 0.5, 0.6, 0.2, 0.5, stroke)
    on |= near_segment(bx, by, 0, 0.62, 0, 0.85, stroke)
    return (1, 1, 1, 1) if on else (1, 1, 1, 0)

def knob(x, y):
    return (1, 1, 1, 1) if math.hypot(x - 10, y - 10) <= 9.5 else (1, 1, 1, 0)

def close(x, y):
    r = math.hypot(x - 30, y - 30)
    if r > 29:
        return (0, 0, 0, 0)
    cross = near_segment(x, y, 19, 19, 41, 41, 5) or near_segment(x, y, 41, 19, 19, 41, 5)
    return (0.2, 0.2, 0.2, 1) if cross else (0.92, 0.92, 0.92, 1)

def text(data):
    encoded = base64.b64encode(data).decode()
    return "\n".join(encoded[i:i + 76] for i in range(0, len(encoded), 76))

if __name__ == "__main__":
    which = sys.argv[1]
    data = {"float": lambda: png(69, 69, 8, rocket), "slider": lambda: png(20, 20, 8, knob),
            "close": lambda: png(60, 60, 16, close)}[which]()
    print(text(data))
