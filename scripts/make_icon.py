#!/usr/bin/env python3
"""Draws the program's icon (a dark part with a hole on a lit board, traced
by an outline) and writes resources/icon.ico with PNG images at 16, 32, 48
and 256 pixels. With --theme DIR it writes the same drawing as PNG files of
a freedesktop icon theme instead: DIR/hicolor/NxN/apps/orvelle.png for the
sizes desktops look for. Uses only the standard library."""
import argparse
import struct
import zlib
from pathlib import Path

BACKGROUND = (44, 62, 80)      # the splash colour
BOARD = (236, 240, 241)
PART = (40, 40, 48)
OUTLINE = (52, 152, 219)


def inside_rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def part_distance(x, y):
    """Signed distance-like value of an L-shaped bracket with a round hole."""
    in_l = (0.30 <= x <= 0.70 and 0.28 <= y <= 0.72) and not (x > 0.50 and y < 0.48)
    hole = (x - 0.40) ** 2 + (y - 0.60) ** 2 <= 0.06 ** 2
    return in_l and not hole


def colour_at(x, y):
    """Colour and coverage at a point of the unit square."""
    if not inside_rounded_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.18):
        return None
    if inside_rounded_rect(x, y, 0.14, 0.14, 0.86, 0.86, 0.06):
        # Outline: points near the bracket's border.
        d = 0.022
        here = part_distance(x, y)
        near = any(part_distance(x + dx, y + dy) != here
                   for dx, dy in ((d, 0), (-d, 0), (0, d), (0, -d)))
        if near:
            return OUTLINE
        return PART if here else BOARD
    return BACKGROUND


def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    c = colour_at(x, y)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
            n = samples * samples
            alpha = acc[3] // n
            if alpha:
                row += bytes((acc[0] * 255 // acc[3], acc[1] * 255 // acc[3], acc[2] * 255 // acc[3], alpha))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


ICO_SIZES = [16, 32, 48, 256]
THEME_SIZES = [16, 32, 48, 64, 128, 256]


def icon_png(size):
    # Small sizes get more samples per pixel so their few pixels stay smooth.
    return png(size, render(size, 4 if size > 48 else 8))


def write_ico(target):
    images = [icon_png(s) for s in ICO_SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(ICO_SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    target.write_bytes(out)
    print(f"wrote {target} ({len(out)} bytes)")


def write_theme(root):
    for s in THEME_SIZES:
        target = root / "hicolor" / f"{s}x{s}" / "apps" / "orvelle.png"
        target.parent.mkdir(parents=True, exist_ok=True)
        # Written under another name first so an interrupted build never
        # leaves a truncated icon that looks up to date.
        partial = target.with_suffix(".png.part")
        partial.write_bytes(icon_png(s))
        partial.replace(target)
    print(f"wrote {len(THEME_SIZES)} theme icons below {root / 'hicolor'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--theme", type=Path, metavar="DIR",
                        help="write PNG theme icons below DIR instead of icon.ico")
    args = parser.parse_args()
    if args.theme:
        write_theme(args.theme)
    else:
        write_ico(Path(__file__).resolve().parent.parent / "resources" / "icon.ico")


if __name__ == "__main__":
    main()
