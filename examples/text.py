"""Text: body styles, sizes from 6 to 48 pt, symbols from the fallback faces, an uncovered
character drawn as .notdef, and the metric lines (ascent, descent, underline, strikeout)."""
import sys

import _vantrelo_core as vt

GREY = (170, 170, 200, 255)


def build() -> vt.Scene:
    s = vt.Scene(480, 360)
    y = 10.0
    for size, text in [(6, "Axis \u2200x \u2208 \u211d, \u03b1 \u2264 \u221e \u2192 \u2a0d \U0010ffff"),
                       (12, "Axis \u2200x \u2208 \u211d, \u03b1 \u2264 \u221e \u2192 \u2a0d \U0010ffff"),
                       (48, "Ag \u2200x\u2208\u211d \U0010ffff")]:
        y += size * 1.2 + 8
        s.add_path([(10, y), (470, y)], stroke_color=GREY, stroke_width=0.3)
        s.add_text(10, y, f"{size} pt: {text}", size)
    y += 40
    for i, font in enumerate(["body", "body-bold", "body-italic", "body-bolditalic", "math"]):
        s.add_text(10 + i * 92, y, font, 12, color=(31, 119, 180, 255), font=font)
    # Metric lines of the body face at 36 pt around one word.
    size, x0, base = 36, 10, y + 80
    ascent, descent, _ = s.font_vmetrics(size)
    under, under_w, strike, strike_w = s.text_decorations(size)
    width = s.measure_text("Metrics Hxg", size)
    for dy, color in [(-ascent, GREY), (0, (0, 0, 0, 255)), (descent, GREY)]:
        s.add_path([(x0, base + dy), (x0 + width, base + dy)], stroke_color=color,
                   stroke_width=0.4)
    s.add_text(x0, base, "Metrics Hxg", size, color=(60, 60, 60, 255))
    s.add_path([(x0, base + under), (x0 + width, base + under)], stroke_color=(214, 39, 40, 255),
               stroke_width=under_w)
    s.add_path([(x0, base + strike), (x0 + width, base + strike)],
               stroke_color=(44, 160, 44, 200), stroke_width=strike_w)
    missing = s.missing_glyphs("\u2200x\U0010ffff")
    s.add_text(10, 340, f"resolved body font: {vt.resolved_font_name()}; no face draws "
               f"{', '.join(f'U+{ord(c):04X}' for c in missing)}", 9)
    return s


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "out"
    with open(f"{out}/text.png", "wb") as f:
        f.write(build().to_png(dpi=150))
