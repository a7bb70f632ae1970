"""Fonts and text: the registry's functions, the Scene text methods and text in PNG output.

Expected metrics and advances are read from the font files with fontTools, independently of the
shaper under test. Tests pin the body family with set_sans_serif so that they hold whether or not
the host has Arial or Helvetica.
"""
import shutil
import subprocess

import pytest
from fontTools.ttLib import TTFont

import _vantrelo_core as vt
from conftest import ROOT

FONTS = ROOT / "assets" / "fonts"
LIBERATION = ["LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
              "LiberationSans-BoldItalic"]
SELECTORS = ["body", "body-bold", "body-italic", "body-bolditalic"]
NO_SUCH = "No Such Family 7c1e"


@pytest.fixture(autouse=True)
def restore_settings():
    yield
    vt.set_sans_serif([])
    vt.set_mathtext_fontset("sans")


def host_has(family):
    if not shutil.which("fc-list"):
        return False
    out = subprocess.run(["fc-list", ":family=" + family, "family"], capture_output=True,
                         text=True).stdout
    return bool(out.strip())


# The code points of the symbol face, as published for DejaVu Sans 2.37's subset.
SUBSET_RANGES = """
00AC 00B0-00B1 00B7 00D7 00F7 2000-2064 206A-206F 2100-2109 210B-2149 214B 214E 2190-2311
2318-2319 231C-2321 2324-2328 232B-232C 2373-2375 237A 237D 2387 2394 239B-23AE 23CE-23CF 23E3
23E5 23E8 25A0-25FF 2660-266F 27C5-27C6 27E0 27E6-27EB 27F0-27FF 2906-2907 290A-290B 2940-2941
2A00-2A02 2A0C-2A1C 2A2F 2A6A-2A6B 2A7D-2AA0 2AAE-2ABA 2AF9-2AFA
"""


def test_dejavu_subset_maps_exactly_the_symbol_set():
    want = set()
    for item in SUBSET_RANGES.split():
        lo, _, hi = item.partition("-")
        want.update(range(int(lo, 16), int(hi or lo, 16) + 1))
    font = TTFont(FONTS / "DejaVuSans-Subset.ttf")
    assert len(want) == 838
    assert set(font.getBestCmap()) == want
    assert font["maxp"].numGlyphs == 863


@pytest.mark.skipif(host_has("Arial") or host_has("Helvetica"),
                    reason="the host has Arial or Helvetica")
def test_default_list_falls_back_to_liberation_sans():
    vt.set_sans_serif([])
    assert vt.get_sans_serif() == ["Arial", "Helvetica", "Liberation Sans"]
    assert vt.resolved_font_name() == "Liberation Sans"
    assert vt.resolved_font_variants() == list(zip(SELECTORS, LIBERATION))


def test_unknown_family_resolves_every_style_to_the_embedded_face():
    vt.set_sans_serif([NO_SUCH])
    assert vt.resolved_font_name() == "Liberation Sans"
    assert vt.resolved_font_variants() == list(zip(SELECTORS, LIBERATION))
    assert vt.body_font_bytes() == (FONTS / "LiberationSans-Regular.ttf").read_bytes()


@pytest.mark.skipif(not host_has("DejaVu Sans"), reason="needs fonts-dejavu-core")
def test_host_family_wins_in_list_order():
    vt.set_sans_serif(["DejaVu Sans", "Liberation Sans"])
    assert vt.resolved_font_name() == "DejaVu Sans"
    names = dict(vt.resolved_font_variants())
    assert (names["body"], names["body-bold"]) == ("DejaVuSans", "DejaVuSans-Bold")
    # The oblique faces come with fonts-dejavu-extra; without them the upright ones answer.
    assert names["body-italic"] in ("DejaVuSans-Oblique", "DejaVuSans")
    assert names["body-bolditalic"] in ("DejaVuSans-BoldOblique", "DejaVuSans-Bold")
    # set_sans_serif drops the cached faces at once.
    vt.set_sans_serif([NO_SUCH])
    assert vt.resolved_font_name() == "Liberation Sans"


def test_set_sans_serif_errors_change_nothing():
    vt.set_sans_serif([NO_SUCH, "Liberation Sans"])
    cases = [
        ("Arial", TypeError, "argument 'families': "),
        (["Arial", 3], TypeError, "argument 'families': 'int' object is not an instance of 'str'"),
        (None, TypeError, "argument 'families': 'None' is not an instance of 'Sequence'"),
    ]
    for value, exc, prefix in cases:
        with pytest.raises(exc) as info:
            vt.set_sans_serif(value)
        assert str(info.value).startswith(prefix)
        assert vt.get_sans_serif() == [NO_SUCH, "Liberation Sans"]
    vt.set_sans_serif([])
    assert vt.get_sans_serif() == ["Arial", "Helvetica", "Liberation Sans"]


def test_mathtext_fontset_switches_the_math_face():
    scene = vt.Scene(10, 10)
    assert vt.get_mathtext_fontset() == "sans"
    # Fira Math uses its typo metrics (800 / -200 / 0 per 1000); STIX Two Math its hhea ones
    # (762 / -238 / 250 per 1000).
    assert scene.font_vmetrics(10, font="math") == pytest.approx((8.0, 2.0, 0.0))
    vt.set_mathtext_fontset("stix")
    assert vt.get_mathtext_fontset() == "stix"
    assert scene.font_vmetrics(10, font="math") == pytest.approx((7.62, 2.38, 2.5))
    for bad in ["Stix", "SANS", "stix\n"]:
        with pytest.raises(ValueError) as info:
            vt.set_mathtext_fontset(bad)
        quoted = '"' + bad.replace("\n", "\\n") + '"'
        assert str(info.value) == f"unknown mathtext fontset {quoted}; expected 'sans' or 'stix'"
        assert vt.get_mathtext_fontset() == "stix"
    vt.set_mathtext_fontset("sans")
    assert vt.get_mathtext_fontset() == "sans"


def test_body_font_bytes_is_a_complete_font_file():
    data = vt.body_font_bytes()
    assert data[:4] in (b"\x00\x01\x00\x00", b"OTTO", b"true")
    TTFont(__import__("io").BytesIO(data))  # parses as a whole file


def hmtx_width(path, chars):
    font = TTFont(path)
    cmap, hmtx = font.getBestCmap(), font["hmtx"]
    upem = font["head"].unitsPerEm
    return sum(hmtx[cmap.get(ord(c), ".notdef")][0] for c in chars) / upem


def test_measure_text_uses_the_primary_face_alone():
    vt.set_sans_serif([NO_SUCH])
    scene = vt.Scene(10, 10)
    regular = FONTS / "LiberationSans-Regular.ttf"
    assert scene.measure_text("ab b", 12) == pytest.approx(12 * hmtx_width(regular, "ab b"))
    # U+2200 is .notdef in Liberation Sans: its width counts, not the fallback glyph's.
    assert scene.measure_text("a\u2200b", 12) == pytest.approx(12 * hmtx_width(regular, "a\u2200b"))
    bold = FONTS / "LiberationSans-Bold.ttf"
    assert scene.measure_text("Wb", 10, font="body-bold") == pytest.approx(
        10 * hmtx_width(bold, "Wb"))
    assert scene.measure_text("", 12) == 0.0


def test_vertical_and_decoration_metrics_of_the_body_face():
    vt.set_sans_serif([NO_SUCH])
    scene = vt.Scene(10, 10)
    s = 20.48 / 2048  # Liberation Sans: 2048 units per em
    assert scene.font_vmetrics(20.48) == pytest.approx((1854 * s, 434 * s, 67 * s))
    underline, u_thick, strike, s_thick = scene.text_decorations(20.48)
    assert underline == pytest.approx(67 * s) and underline > 0
    assert strike == pytest.approx(-530 * s) and strike < 0
    assert (u_thick, s_thick) == pytest.approx((150 * s, 102 * s))


def test_missing_glyphs_reports_only_what_no_face_draws():
    vt.set_sans_serif([NO_SUCH])
    scene = vt.Scene(10, 10)
    # U+2200 comes from the math face; U+10FFFF from no face. Spaces, tabs, newlines and
    # no-break spaces never count; repeats are reported once.
    text = "a \t\n\u00a0\u2200\U0010ffffb\U0010ffff\x07"
    assert scene.missing_glyphs(text) == ["\U0010ffff"]
    assert scene.missing_glyphs("plain text") == []


def test_text_argument_errors_name_the_argument():
    scene = vt.Scene(10, 10)
    cases = [
        (dict(text="\ud800"), TypeError, "argument 'text': "),
        (dict(text=3), TypeError, "argument 'text': 'int' object is not an instance of 'str'"),
        (dict(size="12"), TypeError, "argument 'size': "),
        (dict(color=[0, 0, 0, 255]), TypeError, "argument 'color': 'list' object"),
        (dict(color=None), TypeError, "argument 'color': 'None' is not an instance of 'tuple'"),
        (dict(color=(0, 0, 0)), ValueError, "expected tuple of length 4, but got tuple of length 3"),
        (dict(font=None), TypeError, "argument 'font': "),
    ]
    for override, exc, prefix in cases:
        args = dict(x=1.0, y=2.0, text="ok", size=12.0) | override
        with pytest.raises(exc) as info:
            scene.add_text(**args)
        assert str(info.value).startswith(prefix), str(info.value)
    for call in (lambda: scene.measure_text("\udfff", 12), lambda: scene.missing_glyphs("\udfff")):
        with pytest.raises(TypeError, match="^argument 'text': "):
            call()


def ink_box(png, threshold=128):
    """Bounding box (x0, y0, x1, y1) of pixels darker than threshold, or None."""
    import io

    import numpy as np
    from PIL import Image
    img = np.asarray(Image.open(io.BytesIO(png)).convert("L"))
    ys, xs = np.nonzero(img < threshold)
    if len(xs) == 0:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def test_png_places_glyph_outlines_on_the_baseline():
    vt.set_sans_serif([NO_SUCH])
    scene = vt.Scene(60, 80)
    scene.add_text(10, 60, "H", 48)
    # 'H' spans x 168..1312 and y 0..1409 font units (glyf bounds) at 48/2048 pt per unit.
    k = 48 / 2048
    want = (10 + 168 * k, 60 - 1409 * k, 10 + 1312 * k, 60)
    got = ink_box(scene.to_png(dpi=72))
    assert got == pytest.approx(want, abs=1.0)
    # Twice the dpi, twice the pixels.
    got2 = ink_box(scene.to_png(dpi=144))
    assert got2 == pytest.approx(tuple(2 * v for v in want), abs=1.5)


def test_png_draws_fallback_symbols_and_notdef_boxes():
    vt.set_sans_serif([NO_SUCH])
    for text in ["\u2200", "\U0010ffff"]:  # from the math face; .notdef of the body face
        scene = vt.Scene(40, 40)
        scene.add_text(10, 30, text, 20)
        box = ink_box(scene.to_png(dpi=72))
        assert box is not None, repr(text)
        assert 10 <= box[0] and box[3] <= 31, (text, box)
    blank = vt.Scene(40, 40)
    blank.add_text(10, 30, "", 20)
    blank.add_text(10, 30, " \t", 20)
    assert ink_box(blank.to_png(dpi=72)) is None


def test_png_text_takes_the_node_colour():
    import io

    import numpy as np
    from PIL import Image
    scene = vt.Scene(40, 40)
    scene.add_text(5, 35, "\u25a0", 30, color=(200, 0, 0, 255))  # BLACK SQUARE: solid ink
    img = np.asarray(Image.open(io.BytesIO(scene.to_png(dpi=72))).convert("RGBA"))
    solid = img[(img[..., 1] == 0) & (img[..., 3] == 255)]
    assert len(solid) > 50
    assert (solid[:, 0] == 200).all() and (solid[:, 2] == 0).all()


def test_registry_and_shaping_from_many_threads():
    # Lock order and one-time initialisation under contention; a deadlock times out the child.
    code = """
import threading
import _vantrelo_core as vt

def work(i):
    s = vt.Scene(50, 50)
    for k in range(150):
        if k % 10 == i:
            vt.set_sans_serif(["No Such", "Liberation Sans"] if k % 20 else [])
        if k % 25 == 0:
            vt.set_mathtext_fontset("stix" if k % 50 else "sans")
        vt.resolved_font_variants()
        s.add_text(1, 20, "x \\u2200 y", 10, font="body-bold" if k % 2 else "math")
        s.measure_text("abc", 10)
        s.font_vmetrics(10, font="body-italic")
        s.missing_glyphs("\\U0010ffff")
    s.to_png(dpi=72)

threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
for t in threads: t.start()
for t in threads: t.join()
print("done")
"""
    from conftest import run_isolated
    proc = run_isolated(code, timeout=120)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.strip() == "done"


def test_without_font_configuration_the_fixed_directories_and_home_are_indexed(tmp_path):
    # A font under $HOME/.fonts with a family name no host has, and a configuration that lists
    # no directory: the database must fall back to the fixed directories and the two below HOME.
    # The family has one upright regular face, so every style resolves to it.
    font = TTFont(FONTS / "DejaVuSans-Subset.ttf")
    for record in font["name"].names:
        if record.nameID in (1, 16):
            record.string = "Vt Home Family"
        elif record.nameID in (4,):
            record.string = "Vt Home Family Book"
        elif record.nameID == 6:
            record.string = "VtHomeFamily-Book"
    (tmp_path / ".fonts").mkdir()
    font.save(tmp_path / ".fonts" / "home.ttf")
    (tmp_path / "fonts.conf").write_text("<?xml version='1.0'?><fontconfig></fontconfig>")
    code = f"""
import os
os.environ["HOME"] = {str(tmp_path)!r}
os.environ["FONTCONFIG_FILE"] = {str(tmp_path / "fonts.conf")!r}
import _vantrelo_core as vt
vt.set_sans_serif(["Vt Home Family"])
print(vt.resolved_font_name(), *sorted(set(name for _, name in vt.resolved_font_variants())))
vt.set_sans_serif(["No Such Family"])
print(vt.resolved_font_name())
"""
    from conftest import run_isolated
    proc = run_isolated(code)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.split("\n")[:2] == ["Vt Home Family VtHomeFamily-Book", "Liberation Sans"]


def test_banded_render_draws_text_like_a_single_band():
    # An invisible path with many tall segments pushes the page over the banding threshold;
    # glyphs straddling band edges must come out exactly as in the one-band render.
    import io

    import numpy as np
    from PIL import Image

    def scene(banded):
        s = vt.Scene(600, 400)
        for i in range(30):
            s.add_text(5 + (i % 3) * 3.3, 12 + i * 12.7, "Band edges \u2200 Hxg 0123456789 " * 2,
                       11 + (i % 4))
        if banded:
            s.add_path([(float(x % 600), 0.0 if x % 2 else 400.0) for x in range(3000)])
        return np.asarray(Image.open(io.BytesIO(s.to_png(dpi=100)))).astype(int)

    single, banded = scene(False), scene(True)
    assert (single < 128).sum() > 10000
    assert np.array_equal(single, banded)
