"""Colour science gallery: every built-in colormap and palette, tables built from stops in each
interpolation space, and how a few maps look under colour-vision deficiencies.

Writes colormaps.png, palettes.png, stops.png and cvd.png into OUTDIR (PNG written with zlib
here, so the gallery does not depend on the scene renderer).
"""
import struct
import sys
import zlib

import _vantrelo_core as vt


def write_png(path: str, rows: list[list[tuple[int, int, int]]]) -> None:
    """rows: list of lists of (r, g, b) tuples, all the same length."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind: bytes, data: bytes) -> bytes:
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def strip(table: list[tuple[int, int, int]], height: int,
          width: int = 512) -> list[list[tuple[int, int, int]]]:
    row = [table[i * len(table) // width] for i in range(width)]
    return [row] * height


GAP = [[(255, 255, 255)] * 512] * 3


def colormaps(out: str) -> None:
    rows = []
    for category in ["perceptually_uniform", "sequential", "diverging", "cyclic",
                     "miscellaneous"]:
        for name in vt.list_colormaps(category):
            rows += strip(vt.colormap_table(name) or [], 6) + [[(255, 255, 255)] * 512]
        rows += [[(0, 0, 0)] * 512] * 2
    write_png(f"{out}/colormaps.png", rows)


def palettes(out: str) -> None:
    rows = []
    for name in vt.list_palettes():
        colours = vt.categorical_palette(name) or []
        cell = max(2, 512 // len(colours))
        row = [colours[min(i // cell, len(colours) - 1)] for i in range(512)]
        rows += [row] * 14 + GAP
    write_png(f"{out}/palettes.png", rows)


def stops(out: str) -> None:
    rows = []
    sets = [[(0.0, (0, 0, 0)), (1.0, (255, 255, 255))],
            [(0.0, (220, 20, 60)), (1.0, (30, 90, 255))],
            [(0.0, (68, 1, 84)), (0.5, (255, 255, 255)), (0.5, (200, 40, 20)), (1.0, (253, 231, 37))]]
    for s in sets:
        for space in ["srgb", "linear", "lab", "oklab"]:
            rows += strip(vt.colormap_table_from_stops(s, space), 16) + GAP
        rows += GAP * 3
    write_png(f"{out}/stops.png", rows)


def cvd(out: str) -> None:
    rows = []
    for name in ["viridis", "jet", "turbo", "RdYlGn", "cet_bwy"]:
        table = vt.colormap_table(name) or []
        rows += strip(table, 16)
        for kind in ["protanopia", "deuteranopia", "tritanopia"]:
            rows += strip([vt.simulate_cvd(c, kind) for c in table], 16)
        rows += GAP * 3
        scores = {k: round(vt.cvd_safety_ratio(table, k), 3)
                  for k in ["protanopia", "deuteranopia", "tritanopia"]}
        print(f"{name:8s} uniformity {vt.perceptual_uniformity(table):.3f} cvd {scores}")
    write_png(f"{out}/cvd.png", rows)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "out"
    colormaps(out)
    palettes(out)
    stops(out)
    cvd(out)
