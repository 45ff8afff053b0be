#!/usr/bin/env python3
"""Draws the device tree's row images (simple flat shapes) into image/ and
Tesmira/ beside this script, and writes devicetree.qrc. Run it again after
changing the list; it needs only the Python standard library."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(path, width, height, pixel):
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def inside_round_rect(x, y, w, h, r):
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def glyph(shape, x, y, s):
    """True where the white sign of an icon of size s lies."""
    u, v = x / s, y / s
    if shape == "dot":
        return (u - 0.5) ** 2 + (v - 0.5) ** 2 < 0.04
    if shape == "bars":
        return 0.25 < u < 0.75 and any(abs(v - c) < 0.05 for c in (0.32, 0.5, 0.68))
    if shape == "arrow":
        return (abs(u - 0.5) < 0.07 and 0.22 < v < 0.62) or (0.5 < v < 0.78 and abs(u - 0.5) < (0.78 - v) * 1.1)
    if shape == "cross":
        return (abs(u - v) < 0.07 or abs(u + v - 1) < 0.07) and 0.25 < u < 0.75
    if shape == "ring":
        d = math.hypot(u - 0.5, v - 0.5)
        return 0.2 < d < 0.29
    if shape == "pin":
        return (u - 0.5) ** 2 + (v - 0.42) ** 2 < 0.045 or (0.42 < v < 0.8 and abs(u - 0.5) < (0.8 - v) * 0.5)
    if shape == "hand":
        return (0.3 < u < 0.7 and 0.45 < v < 0.8) or any(abs(u - c) < 0.045 and 0.2 < v < 0.5 for c in (0.35, 0.45, 0.55, 0.65))
    if shape == "tri":
        return 0.25 < v < 0.75 and abs(u - 0.5) < (v - 0.25) * 0.55
    return False


def icon(path, size, colour, shape, round_=True):
    r = size // 4 if round_ else 0

    def pixel(x, y):
        if not inside_round_rect(x, y, size, size, r):
            return (0, 0, 0, 0)
        if glyph(shape, x, y, size):
            return (255, 255, 255, 255)
        return colour + (255,)

    png(path, size, size, pixel)


def background(path, w, h, top, bottom):
    def pixel(x, y):
        t = y / max(1, h - 1)
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)

    png(path, w, h, pixel)


def button(path, w, h, fill):
    def pixel(x, y):
        if not inside_round_rect(x, y, w, h, h // 3):
            return (0, 0, 0, 0)
        edge = not inside_round_rect(x - 1 if x > w // 2 else x + 1, y - 1 if y > h // 2 else y + 1, w, h, h // 3)
        return (200, 200, 200, 255) if edge else fill + (255,)

    png(path, w, h, pixel)


BLUE, GREEN, RED, ORANGE, GREY, PURPLE, TEAL = (
    (38, 110, 200), (39, 174, 96), (220, 53, 69), (230, 126, 34), (120, 130, 140), (130, 80, 180), (20, 150, 160))

ICONS = {
    "image/1-1-handShap_VL_2X.png": (64, BLUE, "hand"),
    "image/1-1-handShap_QX_2X.png": (64, TEAL, "hand"),
    "image/1-1-handShap_YB_2X.png": (64, PURPLE, "hand"),
    "Tesmira/1-1-handShap_TS_2X.png": (64, ORANGE, "hand"),
    "image/1-1-shape-hand_2X.png": (32, GREY, "hand"),
    "image/1-1-bt-list_2X.png": (32, GREY, "bars"),
    "image/1-1-bt-penlices_2X.png": (32, GREY, "dot"),
    "image/0-2-1-btn-mailbox_3X.png": (48, BLUE, "bars"),
    "image/1-2-icon-census-_2X.png": (64, BLUE, "bars"),
    "image/1-2-icon-chance-_2X.png": (64, ORANGE, "ring"),
    "image/1-2-icon-download-_2X.png": (64, GREEN, "arrow"),
    "image/1-2-icon-news-_2X.png": (64, BLUE, "dot"),
    "image/1-2-icon-share-_3X.png": (96, TEAL, "tri"),
    "image/1-8-1-icon-human-_3Xplc.png": (96, PURPLE, "hand"),
    "image/1-6-1-equipment01-_2X.png": (48, RED, "tri"),
    "image/1-6-1-equipment01-_3X.png": (72, RED, "tri"),
    "image/1-6-1-equipment02-_2X.png": (48, (240, 190, 40), "tri"),
    "image/1-6-1-equipment03-_2X.png": (48, ORANGE, "tri"),
    "image/1-9-1-icon-Off-line-_2X.png": (32, GREY, "ring"),
    "image/1-9-1-icon-On-line-_2X.png": (32, GREEN, "ring"),
    "image/1-9-1-icon-cp-_2X.png": (32, BLUE, "ring"),
    "image/1-9-1-icon-firmware-_2X.png": (32, PURPLE, "bars"),
    "image/1-9-1-icon-human-_2X.png": (32, TEAL, "hand"),
    "image/1-9-1-icon-police-_2X.png": (32, RED, "tri"),
    "image/1-9-1-icon-position-_2X.png": (32, ORANGE, "pin"),
    "image/1-9-1-icon-sn-_2X.png": (32, GREY, "bars"),
    "image/1-9-1-icon-type-_2X.png": (32, BLUE, "dot"),
    "image/1-9-1-icon-w-_2X.png": (32, GREEN, "arrow"),
    "image/icon_data.png": (32, TEAL, "bars"),
    "image/icon_end_time.png": (32, ORANGE, "ring"),
}

BACKGROUNDS = {
    "image/velmoraBack.png": (360, 522, (38, 110, 200), (20, 60, 120)),
    "Tesmira/velmoraBack.png": (360, 522, (230, 126, 34), (150, 70, 20)),
    "image/4-1-about-bg-_2X.png": (360, 260, (245, 248, 252), (220, 228, 238)),
}

BUTTONS = {
    "image/button_white.png": (120, 40, (255, 255, 255)),
    "image/button_white_hightlight.png": (120, 40, (232, 242, 255)),
}


# Row images the main windows' resources already hold: listed here too, so the
# rows have them wherever the tree is used.
SHARED = ["1-2-icon-Police-_2X.png", "1-2-icon-VcN-_2X.png", "1-2-icon-YUN-_2X.png", "1-2-icon-delete-_2X.png",
          "1-2-icon-give-_2X.png", "1-2-icon-site-_2X.png", "video_default.png"]


def main():
    for name, (size, colour, shape) in ICONS.items():
        icon(os.path.join(HERE, name), size, colour, shape)
    for name, (w, h, top, bottom) in BACKGROUNDS.items():
        background(os.path.join(HERE, name), w, h, top, bottom)
    for name, (w, h, fill) in BUTTONS.items():
        button(os.path.join(HERE, name), w, h, fill)
    names = sorted(list(ICONS) + list(BACKGROUNDS) + list(BUTTONS))
    with open(os.path.join(HERE, "devicetree.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
        for name in names:
            f.write("    <file>%s</file>\n" % name)
        f.write("</qresource>\n<qresource prefix=\"/image\">\n")
        for name in SHARED:
            f.write("    <file alias=\"%s\">../image/mainwindow/%s</file>\n" % (name, name))
        f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
