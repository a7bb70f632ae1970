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


@pytest.mark.skipif(not host_has("DejaVu Math TeX Gyre"), reason="needs fonts-dejavu-core")
def test_family_without_italic_or_bold_answers_with_its_upright_face():
    vt.set_sans_serif([NO_SUCH, "DejaVu Math TeX Gyre"])
    assert vt.resolved_font_name() == "DejaVu Math TeX Gyre"
    names = dict(vt.resolved_font_variants())
    assert names["body"] == names["body-italic"] == names["body-bolditalic"]
    assert names["body"] == "DejaVuMathTeXGyre-Regular"


@pytest.mark.skipif(not host_has("DejaVu Sans"), reason="needs fonts-dejavu-core")
def test_host_family_wins_in_list_order():
    vt.set_sans_serif(["DejaVu Sans", "Liberation Sans"])
    assert vt.resolved_font_name() == "DejaVu Sans"
    assert vt.resolved_font_variants() == [
        ("body", "DejaVuSans"), ("body-bold", "DejaVuSans-Bold"),
        ("body-italic", "DejaVuSans-Oblique"), ("body-bolditalic", "DejaVuSans-BoldOblique")]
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
