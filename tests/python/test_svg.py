import base64
import io
import math
import re
import shutil
import struct
import subprocess

import pytest
from PIL import Image
from fontTools.ttLib import TTFont

import _vantrelo_core as vt
from conftest import run_isolated

PROLOG = ('<?xml version="1.0" encoding="UTF-8"?>\n'
          '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ')


def well_formed(doc: str) -> str:
    r = subprocess.run(["xmllint", "--noout", "-"], input=doc.encode(), capture_output=True)
    assert r.returncode == 0, r.stderr.decode()
    return doc


def png_chunks(data: bytes):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, types = 8, []
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        types.append(data[pos + 4:pos + 8].decode())
        pos += 12 + n
    return types


def embedded_images(doc: str):
    """(x, y, w, h) strings and the decoded PNG of every <image> element."""
    out = []
    for m in re.finditer(r'<image x="([^"]*)" y="([^"]*)" width="([^"]*)" height="([^"]*)" '
                         r'preserveAspectRatio="none" xlink:href="data:image/png;base64,([^"]*)"/>\n',
                         doc):
        png = base64.b64decode(m.group(5), validate=True)
        assert png_chunks(png) == ["IHDR", "IDAT", "IEND"]
        out.append((m.groups()[:4], Image.open(io.BytesIO(png))))
    return out


def image_scene(width, height, rect, transform=(1, 0, 0, 1, 0, 0), rgba=None):
    s = vt.Scene(400, 300)
    s.begin_group(*transform)
    s.add_image(rgba if rgba is not None else bytes(width * height * 4), width, height, *rect)
    s.end_group()
    return s


def test_empty_scene_document_and_dpi_forms():
    s = vt.Scene(640, 480)
    want = PROLOG + 'width="640pt" height="480pt" viewBox="0 0 640 480">\n</svg>\n'
    assert s.to_svg() == want
    assert s.to_svg(72) == want
    assert s.to_svg(dpi=float("nan")) == want
    well_formed(want)


def test_signature_and_argument_errors():
    doc = vt.Scene.to_svg.__doc__
    assert doc.startswith("Render to an SVG document string (real `<text>` elements).")
    assert vt.Scene.to_svg.__text_signature__ == "($self, dpi=...)"
    s = vt.Scene(10, 10)
    with pytest.raises(TypeError, match=r"^argument 'dpi': "):
        s.to_svg("200")
    with pytest.raises(TypeError, match=r"^argument 'dpi': "):
        s.to_svg(dpi=None)
    with pytest.raises(TypeError, match="unexpected keyword argument 'scale'"):
        s.to_svg(scale=2)
    with pytest.raises(TypeError, match="takes"):
        s.to_svg(1, 2)


class Real:
    def __float__(self):
        return 72.0


# (pixels w, h), rectangle (x, y, w, h) in points, group transform, dpi -> embedded pixel size.
# Sizes worked by hand: t = device points * dpi / 72 per axis.
RASTER_CASES = [
    ((10, 10), (0, 0, 300, 300), (1, 0, 0, 1, 0, 0), 200.0, (833, 833)),
    ((400, 400), (0, 0, 72, 72), (1, 0, 0, 1, 0, 0), 72.0, (72, 72)),
    ((1, 64), (5, 5, 20, 100), (1, 0, 0, 1, 0, 0), 200.0, (1, 278)),  # a strip keeps its 1
    ((10, 10), (0, 0, 10, 10), (3, 0, 0, 2, 0, 0), 72.0, (30, 20)),   # group scale counts
    ((10, 10), (0, 0, 10, 20), (0, 2, -2, 0, 0, 0), 72.0, (20, 40)),  # so does a rotation
    ((10, 10), (300, 300, -300, -300), (1, 0, 0, 1, 0, 0), Real(), (300, 300)),
]


@pytest.mark.parametrize("bad_dpi", [0.0, -72.0, float("nan"), float("inf"), -float("inf")])
def test_bad_dpi_sizes_rasters_as_200(bad_dpi):
    doc = well_formed(image_scene(10, 10, (0, 0, 300, 300)).to_svg(bad_dpi))
    [(_, img)] = embedded_images(doc)
    assert img.size == (833, 833)


@pytest.mark.parametrize("pixels,rect,transform,dpi,want", RASTER_CASES)
def test_embedded_raster_sizes(pixels, rect, transform, dpi, want):
    doc = well_formed(image_scene(*pixels, rect, transform).to_svg(dpi))
    [(_, img)] = embedded_images(doc)
    assert img.size == want


def test_raster_kept_at_its_size_carries_the_bytes_unchanged():
    px = bytes([255, 0, 0, 255, 10, 20, 30, 40, 0, 0, 0, 0, 1, 2, 3, 255])
    s = vt.Scene(100, 100)
    s.add_image(px, 2, 2, 1.5, 2.25, 2, 2)
    doc = well_formed(s.to_svg(72))
    [(rect, img)] = embedded_images(doc)
    assert rect == ("1.500", "2.250", "2.000", "2.000")
    assert img.mode == "RGBA" and img.tobytes() == px


def test_images_that_cannot_be_encoded_are_left_out():
    s = vt.Scene(100, 100)
    s.add_image(b"", 0, 5, 0, 0, 10, 10)           # empty grid
    s.add_image(bytes(15), 2, 2, 0, 0, 10, 10)     # buffer one byte short, kept size
    s.add_image(bytes(15), 2, 2, 0, 0, 100, 100)   # the same, resampled
    s.add_image(bytes(4), 4_000_000_000, 1, 0, 0, 1e9, 1)  # a grid far beyond its buffer
    s.add_path([(0, 0), (1, 1)], stroke_color=(0, 0, 0, 255))
    doc = well_formed(s.to_svg())
    assert "<image" not in doc and "<path" in doc


def test_target_over_16_megapixels_is_capped():
    # 10 x 10 pixels enlarged over 4100 x 4000 pt at 72 dpi would be 16.4 Mpx; the cap scales
    # both axes by sqrt(16e6 / 16.4e6) and rounds each.
    s = vt.Scene(100, 100)
    s.add_image(bytes([0, 128, 255, 255]) * 100, 10, 10, 0, 0, 4100, 4000)
    [(_, img)] = embedded_images(s.to_svg(72))
    assert img.size == (4050, 3951)
    assert img.getpixel((4000, 3000)) == (0, 128, 255, 255)


def test_non_finite_geometry_is_written_not_fatal():
    nan, inf = float("nan"), float("inf")
    s = vt.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, nan, inf, opacity=nan)
    s.add_path([(nan, -inf), (1e300, -0.0004)], stroke_color=(0, 0, 0, 255), dash=[inf, nan])
    s.add_image(bytes(16), 2, 2, nan, 0, inf, 10)
    s.end_group()
    doc = well_formed(s.to_svg())
    assert '<g transform="matrix(1.000,0.000,0.000,1.000,NaN,inf)">' in doc
    assert 'd="MNaN -inf L1' in doc and ' -0.000"' in doc
    assert "stroke-dasharray" not in doc  # stroked solid, as the raster does


def test_open_group_is_not_exported_and_ids_restart_per_call():
    s = vt.Scene(50, 50)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 10, 10))
    s.add_path([(0, 0), (5, 5)], fill_color=(0, 0, 0, 255))
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(5, 5, 5))
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0)  # never closed: not part of the document
    s.add_path([(0, 0), (9, 9)], fill_color=(1, 1, 1, 255))
    first = s.to_svg()
    assert first == s.to_svg()
    assert first.count("<clipPath") == 2 and 'id="clip1"' in first
    assert "#010101" not in first


FONT_FACE = re.compile(r"@font-face\{font-family:'(VantreloFont\d+)';"
                       r"src:url\(data:font/ttf;base64,([A-Za-z0-9+/=]*)\) format\('truetype'\);\}\n")
TEXT = re.compile(r'<text x="([^"]*)" y="([^"]*)" font-family="\'(VantreloFont\d+)\', sans-serif" '
                  r'font-size="([^"]*)" fill="(#[0-9a-f]{6})"( opacity="[^"]*")? '
                  r'xml:space="preserve">([^<]*)</text>\n')


@pytest.fixture
def liberation_body():
    vt.set_sans_serif(["Liberation Sans"])
    yield
    vt.set_sans_serif([])


def test_text_runs_share_one_embedded_font(liberation_body):
    s = vt.Scene(300, 100)
    s.add_text(10, 30, 'a<b & "c" it\'s', 12.5)
    s.begin_group(1, 0, 0, 1, 0, 0)
    s.add_text(10, 60, "Tg", 20, color=(255, 0, 0, 128))
    s.end_group()
    doc = well_formed(s.to_svg())
    faces = FONT_FACE.findall(doc)
    assert [f for f, _ in faces] == ["VantreloFont0"]
    assert base64.b64decode(faces[0][1], validate=True) == vt.body_font_bytes()
    runs = TEXT.findall(doc)
    assert [(r[2], r[3], r[4], r[5], r[6]) for r in runs] == [
        ("VantreloFont0", "12.5", "#000000", "", 'a&lt;b &amp; &quot;c&quot; it\'s'),
        ("VantreloFont0", "20", "#ff0000", ' opacity="0.502"', "Tg"),
    ]
    xs, ys = runs[0][0].split(" "), runs[0][1].split(" ")
    assert len(xs) == len(ys) == len('a<b & "c" it\'s')  # one glyph per character here
    assert xs[0] == "10.000" and set(ys) == {"30.000"}
    # Positions advance by the font's own advance widths (read with fontTools, not the shaper).
    font = TTFont(io.BytesIO(vt.body_font_bytes()))
    upem, hmtx, cmap = font["head"].unitsPerEm, font["hmtx"], font.getBestCmap()
    adv_a = hmtx[cmap[ord("a")]][0] * 12.5 / upem
    assert float(xs[1]) == pytest.approx(10 + adv_a, abs=1e-3)


def test_fallback_faces_get_their_own_rules(liberation_body):
    s = vt.Scene(300, 100)
    s.add_text(10, 30, "x \u2a00 y \u2a00", 12)  # the symbol is not in Liberation Sans
    doc = well_formed(s.to_svg())
    faces = [base64.b64decode(d) for _, d in FONT_FACE.findall(doc)]
    assert len(faces) == len(set(faces)) >= 2
    for data in faces:
        TTFont(io.BytesIO(data))  # each embedded file is a whole, parseable font
    families = [r[2] for r in TEXT.findall(doc)]
    assert set(families) == {f"VantreloFont{i}" for i in range(len(faces))}


def test_text_with_characters_xml_forbids_still_parses():
    s = vt.Scene(200, 50)
    s.add_text(5, 20, "a\x01b\x1bc\x7f\tz", 12)
    doc = well_formed(s.to_svg())
    [run] = re.findall(r'<text x="([^"]*)"[^>]*>(.*?)</text>', doc)
    # The controls draw as the blank glyph in every output: kept in the text (one position
    # each), but invisible, so no viewer draws a replacement mark for them.
    hidden = '<tspan fill-opacity="0">'
    assert run[1] == (f"a{hidden}\ufffd</tspan>b{hidden}\ufffd</tspan>c{hidden}\x7f\t</tspan>z")
    assert len(run[0].split()) == 8


def comparison_scene():
    s = vt.Scene(200, 150)
    s.add_path([(10, 10), (190, 10), (190, 140), (10, 140)], close=True,
               fill_color=(230, 240, 255, 255))
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(20, 20, 120, 100))
    s.add_path([(0, 0), (200, 150)], stroke_color=(200, 30, 30, 255), stroke_width=6)
    s.add_path([(30, 130), (80, 30), (130, 130)], close=True, fill_color=(30, 160, 60, 160),
               stroke_color=(0, 0, 0, 255), stroke_width=2, join="miter")
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    s.add_path([(120, 60), (180, 60), (180, 120), (120, 120)], close=True,
               fill_color=(0, 0, 255, 255))
    s.add_path([(140, 40), (170, 130)], stroke_color=(0, 0, 0, 255), stroke_width=4, dash=[6, 3])
    s.end_group()
    s.add_markers_xform([0.1, 0.3, 0.5, 0.7, 0.9], [0.2, 0.8, 0.5, 0.3, 0.9], 150, 20, -100, 130,
                        "o", 8.0, (255, 128, 0, 255), edge_color=(0, 0, 0, 255), edge_width=1.0)
    # 20 x 20 pixels over 20 x 20 pt at 144 dpi: one image pixel per device pixel on both sides.
    px = bytearray()
    for row in range(20):
        for col in range(20):
            px += bytes([col * 12, row * 12, 0, 128 if row < 10 and col < 10 else 255])
    s.add_image(bytes(px), 20, 20, 150, 10, 20, 20)
    return s


@pytest.mark.skipif(shutil.which("rsvg-convert") is None, reason="rsvg-convert not installed")
def test_rsvg_rendering_matches_our_png():
    import numpy as np
    s = comparison_scene()
    ours = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=144))).convert("RGB"), float)
    r = subprocess.run(["rsvg-convert", "-d", "144", "-p", "144", "-b", "white"],
                       input=well_formed(s.to_svg(dpi=144)).encode(), capture_output=True)
    assert r.returncode == 0, r.stderr.decode()
    theirs = np.asarray(Image.open(io.BytesIO(r.stdout)).convert("RGB"), float)
    assert ours.shape == theirs.shape == (300, 400, 3)
    diff = np.abs(ours - theirs).max(axis=2)
    # Anti-aliasing differs along edges only; a wrong paint or geometry moves whole areas.
    assert diff.mean() < 1.0
    assert (diff > 48).mean() < 0.002


def test_groups_nested_to_the_limit_are_all_written():
    s = vt.Scene(10, 10)
    for _ in range(256):
        s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 10, 10))
    s.add_path([(0, 0), (1, 1)], stroke_color=(0, 0, 0, 255))
    for _ in range(256):
        s.end_group()
    doc = s.to_svg()
    assert doc.count("<g clip-path") == 256
    assert doc.count("</g>") == 256
    assert 'id="clip255"' in doc


def test_export_holds_the_scene_shared_while_the_lock_is_released():
    import threading
    s = vt.Scene(100, 100)
    n = 300_000
    xs = [i / n for i in range(n)]
    s.add_markers_xform(xs, xs, 100, 0, 100, 0, "o", 3.0, (0, 0, 0, 255))
    docs, errors = [], []
    threads = [threading.Thread(target=lambda: docs.append(s.to_svg())) for _ in range(2)]
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        try:
            s.add_path([(0, 0), (1, 1)], stroke_color=(0, 0, 0, 255))
        except RuntimeError as e:
            errors.append(str(e))
    for t in threads:
        t.join()
    assert len(docs) == 2 and docs[0].count("<use ") == n
    assert errors and set(errors) == {"Already borrowed"}


def text_elements(doc):
    """(attributes, text) of every text element, markup inside it removed."""
    return [(dict(re.findall(r'([\w:-]+)="([^"]*)"', m.group(1))), re.sub(r"<[^>]*>", "", m.group(2)))
            for m in re.finditer(r"<text ([^>]*)>(.*?)</text>", doc)]


@pytest.mark.parametrize("label", ["\u05e9\u05dc\u05d5\u05dd 42", "\u0645\u0631\u062d\u0628\u0627"])
def test_right_to_left_runs_are_one_chunk_in_their_direction(label, liberation_body):
    # Absolute positions per character would cut the run into chunks the viewer shapes apart
    # (Arabic letters unjoined): the run is one chunk anchored at its right end, laid out right
    # to left without the viewer's own reordering, exactly as the shaper laid it out (the digits
    # too).
    s = vt.Scene(300, 60)
    if s.missing_glyphs(label):
        pytest.skip("no host face draws this script")
    s.add_text(10, 30, label, 20)
    # Liberation Sans draws Hebrew itself; Arabic comes from a fallback face, which the body
    # face's measure does not see.
    width = s.measure_text(label, 20) if "\u05e9" in label else None
    [(attrs, text)] = text_elements(well_formed(s.to_svg()))
    assert text == label
    assert (attrs["direction"], attrs["unicode-bidi"], attrs["y"]) == ("rtl", "bidi-override",
                                                                      "30.000")
    if width is not None:
        assert float(attrs["x"]) == pytest.approx(10 + width, abs=0.002)
    assert float(attrs["x"]) > 40


def test_mixed_label_is_one_chunk_left_to_right(liberation_body):
    # Shaped as one left-to-right run, as the PNG draws it: the viewer must not reorder it.
    s = vt.Scene(300, 60)
    s.add_text(10, 30, "Price: \u05e9\u05dc\u05d5\u05dd 42", 20)
    [(attrs, text)] = text_elements(well_formed(s.to_svg()))
    assert text == "Price: \u05e9\u05dc\u05d5\u05dd 42"
    assert (attrs["x"], attrs["direction"], attrs["unicode-bidi"]) == ("10.000", "ltr",
                                                                       "bidi-override")
