"""Math labels in scenes: add_math, measure_math and math_unknown_commands, mixed text and math,
colour, and a corpus of real-world formulas exported to PNG and SVG under both font sets."""
import importlib.util
import io
import math
import xml.etree.ElementTree as ET

import numpy as np
import pytest
from PIL import Image

import _vantrelo_core as vt
from conftest import ROOT


def load_examples():
    spec = importlib.util.spec_from_file_location("math_examples",
                                                  ROOT / "examples" / "math_labels.py")
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


EXAMPLES = load_examples()


@pytest.fixture(autouse=True)
def restore_settings():
    vt.set_sans_serif(["Liberation Sans"])
    yield
    vt.set_sans_serif([])
    vt.set_mathtext_fontset("sans")


@pytest.fixture(params=["sans", "stix"])
def fontset(request):
    vt.set_mathtext_fontset(request.param)
    return request.param


def pixels(scene, dpi=72):
    return np.asarray(Image.open(io.BytesIO(scene.to_png(dpi=dpi))).convert("RGBA"))


def test_signatures_and_argument_errors():
    assert vt.Scene.add_math.__text_signature__ == \
        '($self, x, y, text, size, color=(0, 0, 0, 255), font="body")'
    assert vt.Scene.measure_math.__text_signature__ == '($self, text, size, font="body")'
    assert vt.Scene.math_unknown_commands.__text_signature__ == \
        '($self, text, size, font="body")'
    scene = vt.Scene(10, 10)
    cases = [
        (dict(text="\ud800"), TypeError, "argument 'text': "),
        (dict(size="12"), TypeError, "argument 'size': "),
        (dict(color=None), TypeError, "argument 'color': 'None' is not an instance of 'tuple'"),
        (dict(font=None), TypeError, "argument 'font': "),
    ]
    for override, exc, prefix in cases:
        with pytest.raises(exc) as info:
            scene.add_math(**(dict(x=1.0, y=2.0, text="$x$", size=12.0) | override))
        assert str(info.value).startswith(prefix), str(info.value)
    for call in (scene.measure_math, scene.math_unknown_commands):
        with pytest.raises(TypeError, match="^argument 'size': "):
            call("$x$", None)
        with pytest.raises(TypeError, match="^argument 'font': "):
            call("$x$", 10.0, font=3)


def test_plain_labels_draw_like_add_text(fontset):
    for font in ("body", "body-bold"):
        a, b = vt.Scene(200, 40), vt.Scene(200, 40)
        text = "Axis \u2200x \u2208 A"  # the two symbols come from a fallback face
        a.add_text(5, 25, text, 14, font=font)
        b.add_math(5, 25, text, 14, font=font)
        assert np.array_equal(pixels(a, 144), pixels(b, 144)), font
        assert math.isclose(b.measure_math(text, 14, font=font)[0],
                            a.measure_text("Axis ", 14, font=font) +
                            b.measure_math("\u2200x \u2208 A", 14, font=font)[0], rel_tol=1e-6)


def test_segments_join_on_one_baseline(fontset):
    s = vt.Scene(10, 10)
    x_alone = s.measure_math("$x$", 12)
    mixed = s.measure_math("a $x$", 12)
    assert math.isclose(mixed[0], s.measure_text("a ", 12) + x_alone[0], rel_tol=1e-6)
    assert s.measure_math("$$", 12) == (0.0, 0.0, 0.0)
    assert s.measure_math("", 12) == (0.0, 0.0, 0.0)
    # An escaped dollar prints as a dollar and starts no math.
    assert math.isclose(s.measure_math("costs \\$5", 12)[0], s.measure_text("costs $5", 12),
                        rel_tol=1e-6)
    empty = vt.Scene(20, 20)
    empty.add_math(5, 10, "$$", 12)
    empty.add_math(5, 10, "", 12)
    assert empty.to_svg() == vt.Scene(20, 20).to_svg()


def test_text_colour_applies_only_inside():
    s = vt.Scene(60, 30)
    s.add_math(5, 22, r"$\textcolor{#f00}{x}+1$", 24, color=(0, 0, 255, 255))
    px = pixels(s, 144).reshape(-1, 4)
    px = px[px[:, 3] > 200]
    red = (px[:, 0] > 200) & (px[:, 2] < 60)
    blue = (px[:, 2] > 200) & (px[:, 0] < 60)
    assert red.sum() > 50 and blue.sum() > 50
    # Left to right: every red pixel is left of every blue one.
    img = pixels(s, 144)
    cols_red = np.nonzero(((img[..., 0] > 200) & (img[..., 2] < 60) & (img[..., 3] > 200)).any(0))[0]
    cols_blue = np.nonzero(((img[..., 2] > 200) & (img[..., 0] < 60) & (img[..., 3] > 200)).any(0))[0]
    assert cols_red.max() < cols_blue.min()


def test_unknown_commands_and_font_selector():
    s = vt.Scene(10, 10)
    label = r"$\foo x$ and $\{ \sfrac{1}{2} \foo$ \plain"
    assert s.math_unknown_commands(label, 10) == ["foo", "{", "sfrac", "foo"]
    assert s.math_unknown_commands(label, 10, font="body-bolditalic") == \
        ["foo", "{", "sfrac", "foo"]
    assert s.math_unknown_commands(r"no \math here", 10) == []


def test_fraction_depth_and_display_operator(fontset):
    s = vt.Scene(10, 10)
    w, a, d = s.measure_math(r"$\frac{1}{2}$", 12)
    assert w > 0 and a > 0 and d > 0
    assert s.measure_math(r"$\frac{1}{2}$", 12) == s.measure_math(r"$\dfrac{1}{2}$", 12)
    text_sum = s.measure_math(r"$\sum$", 12)
    disp_sum = s.measure_math(r"$\displaystyle\sum$", 12)
    assert disp_sum[1] + disp_sum[2] > text_sum[1] + text_sum[2]


def test_hostile_labels_give_finite_output():
    s = vt.Scene(10, 10)
    for label in ["$" + "{" * 10000, "$" + "\\left(" * 10000, "$" + "\\frac{" * 5000 + "x",
                  "$" + "x^" * 5000, "$\\", "$^", "$" + "".join(map(chr, range(1, 32))),
                  "$" + "\\begin{matrix}" + "a&" * 20000]:
        assert all(math.isfinite(v) for v in s.measure_math(label, 10)), label[:20]
        s.add_math(1, 5, label, 10)
    assert s.to_png(dpi=20)[:8] == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("name", ["LABELS", "CORPUS"])
def test_corpus_lays_out_measures_and_exports(fontset, name):
    labels = getattr(EXAMPLES, name)
    assert len(labels) >= 150
    s = vt.Scene(600, 20 * len(labels))
    for i, label in enumerate(labels):
        w, a, d = s.measure_math(label, 11)
        assert all(math.isfinite(v) for v in (w, a, d)) and w > 0 and a > 0, label
        assert s.math_unknown_commands(label, 11) == [] or label in KNOWN_UNKNOWN, label
        s.add_math(5, 15 + 20 * i, label, 11)
    png = s.to_png(dpi=30)
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    root = ET.fromstring(s.to_svg(dpi=30))
    assert root.tag.endswith("svg")


# Labels written as users do, with commands outside the engine's vocabulary (typeset as their
# names; the escaped braces and bars still print the character).
KNOWN_UNKNOWN = {
    r"$\|x\|_2$", r"$D_{KL}(P\|Q)$", r"$\|\mathbf{v}\| = \sqrt{v_1^2 + v_2^2}$",
    r"$\mathcal{F}\{f\}(\xi)$", r"$\mathcal{L}\{f\}(s) = \int_0^\infty f(t)e^{-st}\,dt$",
    r"$\mathrm{Fe^{3+} + e^- \rightleftharpoons Fe^{2+}}$", r"$a \equiv b \pmod{n}$",
    r"$k_x$ [$\mathrm{\AA^{-1}}$]",
}


def test_math_text_copies_out_of_pdf_as_its_source(fontset, tmp_path):
    import shutil
    import subprocess
    if not shutil.which("pdftotext"):
        pytest.skip("pdftotext is not installed")
    s = vt.Scene(300, 40)
    s.add_math(10, 30, r"$T_{\mathrm{eff}} = \mathbb{R}\,\alpha$ [K]", 14)
    pdf = tmp_path / "m.pdf"
    pdf.write_bytes(s.to_pdf())
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True).stdout
    # Styled letters stand for the letters they were typed as.
    assert "".join(text.split()) == "Teff=R\u03b1[K]", text
