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


def near_segment(u, v, a, b, width):
    """True within width of the segment a-b."""
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(u - ax - t * dx, v - ay - t * dy) < width


def disc(u, v, cx, cy, r):
    return (u - cx) ** 2 + (v - cy) ** 2 < r * r


def box(u, v, left, top, right, bottom):
    return left < u < right and top < v < bottom


def arrow(u, v, y, left, right, pointing_right):
    """A horizontal arrow on the line y, its head at one end."""
    head = 0.16
    tip, base = (right, right - head) if pointing_right else (left, left + head)
    shaft = box(u, v, min(left, right) if pointing_right else base, y - 0.05, base if pointing_right else right, y + 0.05)
    along = (tip - u) if pointing_right else (u - tip)
    return shaft or (0 <= along <= head and abs(v - y) < along * 0.9)


def action_glyph(shape, u, v):
    """True where the white picture of a row action lies (u, v in 0..1)."""
    if shape == "info":  # a letter i
        return disc(u, v, 0.5, 0.27, 0.075) or box(u, v, 0.43, 0.4, 0.57, 0.77)
    if shape == "updown":  # an arrow up beside an arrow down
        up = box(u, v, 0.26, 0.38, 0.38, 0.78) or (0.2 <= v <= 0.4 and abs(u - 0.32) < (v - 0.2) * 0.9)
        down = box(u, v, 0.62, 0.22, 0.74, 0.62) or (0.6 <= v <= 0.8 and abs(u - 0.68) < (0.8 - v) * 0.9)
        return up or down
    if shape == "cloud":
        return (disc(u, v, 0.36, 0.56, 0.15) or disc(u, v, 0.54, 0.45, 0.19) or disc(u, v, 0.7, 0.58, 0.13)
                or box(u, v, 0.36, 0.56, 0.7, 0.71))
    if shape == "monitor":  # a screen on a stand
        frame = box(u, v, 0.16, 0.22, 0.84, 0.66) and not box(u, v, 0.23, 0.29, 0.77, 0.59)
        return frame or box(u, v, 0.45, 0.66, 0.55, 0.76) or box(u, v, 0.32, 0.76, 0.68, 0.81)
    if shape == "pin":  # a map pin with a hole
        body = disc(u, v, 0.5, 0.4, 0.22) or (0.4 < v < 0.84 and abs(u - 0.5) < (0.84 - v) * 0.5)
        return body and not disc(u, v, 0.5, 0.4, 0.09)
    if shape == "bell":
        dome = disc(u, v, 0.5, 0.46, 0.22) and v < 0.46
        return dome or box(u, v, 0.28, 0.45, 0.72, 0.68) or box(u, v, 0.2, 0.67, 0.8, 0.73) or disc(u, v, 0.5, 0.79, 0.06)
    if shape == "bin":  # a waste bin with its lid
        lid = box(u, v, 0.22, 0.24, 0.78, 0.3) or box(u, v, 0.41, 0.18, 0.59, 0.25)
        body = box(u, v, 0.28, 0.33, 0.72, 0.82) and not any(abs(u - c) < 0.025 and 0.4 < v < 0.75 for c in (0.4, 0.5, 0.6))
        return lid or body
    if shape == "handover":  # a hand with an arrow going off to the right
        hand = box(u, v, 0.16, 0.55, 0.46, 0.8) or any(abs(u - c) < 0.035 and 0.42 < v < 0.6 for c in (0.2, 0.28, 0.36))
        return hand or arrow(u, v, 0.34, 0.4, 0.86, True)
    if shape == "share":  # three linked points
        points = [(0.28, 0.5), (0.72, 0.26), (0.72, 0.74)]
        return (any(disc(u, v, x, y, 0.11) for x, y in points) or near_segment(u, v, points[0], points[1], 0.035)
                or near_segment(u, v, points[0], points[2], 0.035))
    if shape == "swap":  # two arrows going opposite ways
        return arrow(u, v, 0.34, 0.16, 0.84, True) or arrow(u, v, 0.66, 0.16, 0.84, False)
    if shape == "chart":  # bars over a base line
        bars = box(u, v, 0.22, 0.52, 0.34, 0.78) or box(u, v, 0.44, 0.3, 0.56, 0.78) or box(u, v, 0.66, 0.42, 0.78, 0.78)
        return bars or box(u, v, 0.16, 0.78, 0.84, 0.83)
    if shape == "chip":  # a chip with its pins
        body = box(u, v, 0.3, 0.3, 0.7, 0.7) and not box(u, v, 0.4, 0.4, 0.6, 0.6)
        pins = any(abs(c - x) < 0.035 for c in (0.38, 0.5, 0.62) for x in (u, v)) and (
            box(u, v, 0.18, 0.3, 0.82, 0.7) or box(u, v, 0.3, 0.18, 0.7, 0.82))
        return body or pins
    if shape == "pencil":  # a pencil lying from the lower left to the upper right
        body = near_segment(u, v, (0.3, 0.7), (0.72, 0.28), 0.09)
        tip = 0.2 <= u <= 0.3 and 0.7 <= v <= 0.8 and (u - 0.2) + (0.8 - v) < 0.12
        return body or tip
    if shape == "play":  # a play triangle
        return 0.3 <= u <= 0.74 and abs(v - 0.5) < (0.74 - u) * 0.6
    if shape == "boxcamera":  # a box camera on its mount
        body = box(u, v, 0.14, 0.3, 0.7, 0.56) or (0.7 <= u <= 0.86 and abs(v - 0.43) < 0.05 + (u - 0.7) * 0.4)
        return body or box(u, v, 0.38, 0.56, 0.46, 0.72) or box(u, v, 0.26, 0.72, 0.58, 0.78)
    if shape == "camera":  # a camera body and its lens
        lens = 0.62 <= u <= 0.84 and abs(v - 0.5) < 0.08 + (u - 0.62) * 0.7
        return box(u, v, 0.16, 0.33, 0.62, 0.67) or lens
    return False


def action_icon(path, size, colour, shape):
    """A rounded square of the action's colour with its white picture,
    smoothed by 4 x 4 samples a pixel."""
    r = size // 5

    def pixel(x, y):
        cover = 0
        sign = 0
        for i in range(4):
            for j in range(4):
                px, py = x + (i + 0.5) / 4, y + (j + 0.5) / 4
                if inside_round_rect(px, py, size, size, r):
                    cover += 1
                    if action_glyph(shape, px / size, py / size):
                        sign += 1
        if cover == 0:
            return (0, 0, 0, 0)
        t = sign / cover
        rgb = tuple(int(c + (255 - c) * t) for c in colour)
        return rgb + (int(255 * cover / 16),)

    png(path, size, size, pixel)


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
    """A rounded button with a grey edge 3 px wide, so that a white button on
    a white row still has its outline where the image is drawn smaller."""
    def pixel(x, y):
        if not inside_round_rect(x, y, w, h, h // 3):
            return (0, 0, 0, 0)
        out_x, out_y = (x + 3 if x > w // 2 else x - 3), (y + 3 if y > h // 2 else y - 3)
        edge = not (inside_round_rect(out_x, y, w, h, h // 3) and inside_round_rect(x, out_y, w, h, h // 3))
        return (150, 160, 172, 255) if edge else fill + (255,)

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
    # The up/download rows' choice buttons, not chosen and chosen.
    "image/1-7-1-icon-select--normal_2X.png": (48, GREY, "ring"),
    "image/1-7-2-icon-select-click_2X.png": (48, BLUE, "dot"),
    "image/0-2-1-btn-mailbox_3X.png": (48, BLUE, "bars"),
    # The alarm levels: plain badges of the level's colour, the level's name stands on them.
    "image/1-6-1-equipment01-_2X.png": (48, RED, "plain"),
    "image/1-6-1-equipment01-_3X.png": (72, RED, "plain"),
    "image/1-6-1-equipment02-_2X.png": (48, (240, 190, 40), "plain"),
    "image/1-6-1-equipment03-_2X.png": (48, ORANGE, "plain"),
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

# The pictures of a device row's actions: each shows what its action does.
# The entries under ../image/ are the main window's files of the same
# actions (its batch actions use them too).
ACTIONS = {
    "image/1-2-icon-news-_2X.png": (64, BLUE, "info"),
    "image/1-2-icon-download-_2X.png": (64, GREEN, "updown"),
    "../image/mainwindow/1-2-icon-YUN-_2X.png": (64, (52, 152, 219), "cloud"),
    "../image/mainwindow/1-2-icon-VcN-_2X.png": (64, (44, 62, 80), "monitor"),
    "../image/mainwindow/1-2-icon-site-_2X.png": (64, ORANGE, "pin"),
    "../image/mainwindow/1-2-icon-Police-_2X.png": (64, RED, "bell"),
    "../image/mainwindow/1-2-icon-delete-_2X.png": (64, (150, 40, 50), "bin"),
    "../image/mainwindow/1-2-icon-give-_2X.png": (64, PURPLE, "handover"),
    "../image/mainwindow/1-2-icon-share-_2X.png": (64, TEAL, "share"),
    "image/1-2-icon-share-_3X.png": (96, TEAL, "share"),
    "image/1-2-icon-chance-_2X.png": (64, (200, 150, 20), "swap"),
    "image/1-2-icon-census-_2X.png": (64, (40, 90, 160), "chart"),
    "image/1-8-1-icon-human-_3Xplc.png": (96, (90, 100, 110), "chip"),
    "../image/mainwindow/video_default.png": (128, (60, 60, 70), "camera"),
    # The camera list's kind picture and its rows' actions.
    "../image/mainwindow/video_velmora.png": (128, BLUE, "boxcamera"),
    "../image/mainwindow/btn_modify_enabled.png": (42, BLUE, "pencil"),
    "../image/mainwindow/btn_delete_enabled.png": (42, (150, 40, 50), "bin"),
    "../image/mainwindow/btn_open_video.png": (42, GREEN, "play"),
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
    for name, (size, colour, shape) in ACTIONS.items():
        action_icon(os.path.normpath(os.path.join(HERE, name)), size, colour, shape)
    for name, (w, h, top, bottom) in BACKGROUNDS.items():
        background(os.path.join(HERE, name), w, h, top, bottom)
    for name, (w, h, fill) in BUTTONS.items():
        button(os.path.join(HERE, name), w, h, fill)
    own = [name for name in ACTIONS if not name.startswith("../")]
    names = sorted(list(ICONS) + own + list(BACKGROUNDS) + list(BUTTONS))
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
