#!/usr/bin/env python3
"""Draws the program's own images (icon, splash, popup arrow) as PNG files.

The PNGs next to this script are its output; run it again after a change:
    python3 resources/draw_images.py
Only the standard library is used: shapes are rasterised with 4x4
supersampling and written with zlib.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4

# A 5x7 block font of our own, only the letters the images need.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
}


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) with components 0..255."""
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row.extend(int(max(0, min(255, round(c)))) for c in pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def coverage(inside, x, y):
    """Share of pixel (x, y) that the shape covers."""
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def over(dst, src, alpha):
    """src painted over dst with the given opacity; both (r, g, b, a)."""
    a = alpha * src[3] / 255.0
    out_a = a + dst[3] / 255.0 * (1 - a)
    if out_a <= 0:
        return (0, 0, 0, 0)
    rgb = [(src[i] * a + dst[i] * dst[3] / 255.0 * (1 - a)) / out_a for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], out_a * 255)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def emblem(ox, oy, size):
    """The product's "Z" mark inside a square of the given size."""
    s = size / 32.0
    top = polygon([(ox + 8 * s, oy + 7 * s), (ox + 25 * s, oy + 7 * s), (ox + 25 * s, oy + 11 * s),
                   (ox + 8 * s, oy + 11 * s)])
    bottom = polygon([(ox + 7 * s, oy + 21 * s), (ox + 24 * s, oy + 21 * s), (ox + 24 * s, oy + 25 * s),
                      (ox + 7 * s, oy + 25 * s)])
    slash = polygon([(ox + 20 * s, oy + 11 * s), (ox + 25 * s, oy + 11 * s), (ox + 12 * s, oy + 21 * s),
                     (ox + 7 * s, oy + 21 * s)])
    return lambda x, y: top(x, y) or bottom(x, y) or slash(x, y)


def text_shape(text, ox, oy, scale, gap):
    cells = []
    x = ox
    for ch in text:
        glyph = FONT[ch]
        for row, bits in enumerate(glyph):
            for col, bit in enumerate(bits):
                if bit == "1":
                    cells.append((x + col * scale, oy + row * scale))
        x += 5 * scale + gap

    def inside(px, py):
        for cx, cy in cells:
            if cx <= px < cx + scale and cy <= py < cy + scale:
                return True
        return False
    return inside


def text_width(text, scale, gap):
    return len(text) * 5 * scale + (len(text) - 1) * gap


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def draw_icon():
    size = 32
    plate = rounded_rect(1, 1, size - 1, size - 1, 6)
    mark = emblem(0, 0, size)

    def pixel(x, y):
        px = (0, 0, 0, 0)
        px = over(px, mix((30, 110, 190, 255), (20, 50, 120, 255), y / size), coverage(plate, x, y))
        return over(px, (255, 255, 255, 255), coverage(mark, x, y))
    write_png("zvkIcon.png", size, size, pixel)


def draw_splash():
    width, height = 360, 200
    plate = rounded_rect(24, 56, 112, 144, 16)
    mark = emblem(24, 56, 88)
    title = "ZARVOKAST"
    subtitle = "CLIENT"
    title_shape = text_shape(title, 132, 70, 4, 4)
    sub_x = 132 + text_width(title, 4, 4) - text_width(subtitle, 2, 3)
    sub_shape = text_shape(subtitle, sub_x, 114, 2, 3)
    rule = polygon([(132, 104), (132 + text_width(title, 4, 4), 104), (132 + text_width(title, 4, 4), 106),
                    (132, 106)])

    # The text is drawn only where its bounding boxes are, to keep this quick.
    def near_text(x, y):
        return 130 <= x <= 350 and 68 <= y <= 130

    def pixel(x, y):
        t = (x / width + y / height) / 2
        px = mix((14, 24, 52, 255), (58, 26, 86, 255), t)
        if 22 <= x <= 114 and 54 <= y <= 146:
            px = over(px, mix((40, 140, 220, 255), (24, 60, 140, 255), (y - 56) / 88), coverage(plate, x, y))
            px = over(px, (255, 255, 255, 255), coverage(mark, x, y))
        if near_text(x, y):
            px = over(px, (240, 240, 250, 255), coverage(title_shape, x, y))
            px = over(px, (120, 190, 255, 255), coverage(rule, x, y))
            px = over(px, (190, 200, 230, 255), coverage(sub_shape, x, y))
        border = x == 0 or y == 0 or x == width - 1 or y == height - 1
        return (90, 110, 160, 255) if border else px
    write_png("zvkSplash.png", width, height, pixel)


def draw_arrow():
    width, height = 9, 5
    arrow = polygon([(0, 0), (9, 0), (4.5, 5)])
    write_png("zvkArrowPopup.png", width, height,
              lambda x, y: over((0, 0, 0, 0), (0, 0, 0, 255), coverage(arrow, x, y)))


if __name__ == "__main__":
    draw_icon()
    draw_splash()
    draw_arrow()
