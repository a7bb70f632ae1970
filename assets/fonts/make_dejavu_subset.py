#!/usr/bin/env python3
"""Makes DejaVuSans-Subset.ttf, the symbol face of the math engine, from DejaVu Sans 2.37.

The subset's character map covers exactly CODEPOINTS: math symbols, arrows, shapes and
punctuation, no letters or digits (those come from the body and math faces). Glyph outlines are
kept unhinted; layout tables are kept so that marks and alternates still shape.

Usage: make_dejavu_subset.py [SOURCE_TTF] [OUTPUT_TTF]
SOURCE_TTF defaults to the copy installed by Debian's fonts-dejavu-core (2.37).
"""
import pathlib
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

RANGES = [
    (0x00AC, 0x00AC), (0x00B0, 0x00B1), (0x00B7, 0x00B7), (0x00D7, 0x00D7), (0x00F7, 0x00F7),
    (0x2000, 0x2064), (0x206A, 0x206F), (0x2100, 0x2109), (0x210B, 0x2149), (0x214B, 0x214B),
    (0x214E, 0x214E), (0x2190, 0x2311), (0x2318, 0x2319), (0x231C, 0x2321), (0x2324, 0x2328),
    (0x232B, 0x232C), (0x2373, 0x2375), (0x237A, 0x237A), (0x237D, 0x237D), (0x2387, 0x2387),
    (0x2394, 0x2394), (0x239B, 0x23AE), (0x23CE, 0x23CF), (0x23E3, 0x23E3), (0x23E5, 0x23E5),
    (0x23E8, 0x23E8), (0x25A0, 0x25FF), (0x2660, 0x266F), (0x27C5, 0x27C6), (0x27E0, 0x27E0),
    (0x27E6, 0x27EB), (0x27F0, 0x27FF), (0x2906, 0x2907), (0x290A, 0x290B), (0x2940, 0x2941),
    (0x2A00, 0x2A02), (0x2A0C, 0x2A1C), (0x2A2F, 0x2A2F), (0x2A6A, 0x2A6B), (0x2A7D, 0x2AA0),
    (0x2AAE, 0x2ABA), (0x2AF9, 0x2AFA),
]
CODEPOINTS = sorted({c for lo, hi in RANGES for c in range(lo, hi + 1)})

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_SOURCE = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")


def main(argv):
    source = pathlib.Path(argv[1]) if len(argv) > 1 else DEFAULT_SOURCE
    output = pathlib.Path(argv[2]) if len(argv) > 2 else HERE / "DejaVuSans-Subset.ttf"
    font = TTFont(source)
    version = font["head"].fontRevision
    if abs(version - 2.37) > 1e-3:
        sys.exit(f"{source}: expected DejaVu Sans 2.37, found {version:.3f}")
    cmap = font.getBestCmap()
    absent = [c for c in CODEPOINTS if c not in cmap]
    if absent:
        sys.exit(f"{source}: lacks {len(absent)} code points, first U+{absent[0]:04X}")

    options = subset.Options()
    options.hinting = False
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.glyph_names = True
    options.layout_features = ["*"]
    # The math engine takes its constants and variants from the math faces; DejaVu's own MATH
    # table would only pull in 37 variant glyphs nobody reaches (863 glyphs without it).
    options.drop_tables += ["MATH", "FFTM"]
    sub = subset.Subsetter(options)
    sub.populate(unicodes=CODEPOINTS)
    sub.subset(font)
    font.save(output)

    got = sorted(TTFont(output).getBestCmap())
    if got != CODEPOINTS:
        sys.exit(f"{output}: character map differs from the requested {len(CODEPOINTS)} points")
    print(f"{output.name}: {len(got)} code points, {TTFont(output)['maxp'].numGlyphs} glyphs")


if __name__ == "__main__":
    main(sys.argv)
