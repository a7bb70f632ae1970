"""Scene.to_pdf: every document checked by qpdf, read back by poppler and pikepdf, compared with
our PNG, and tagged documents checked against the machine-checkable PDF/UA-1 clauses."""
import io
import math
import re
import shutil
import subprocess

import pikepdf
import pytest
from PIL import Image

import _vantrelo_core as vt


@pytest.fixture
def liberation_body():
    vt.set_sans_serif(["Liberation Sans"])
    yield
    vt.set_sans_serif([])


def tool(*args, data: bytes, tmp_path) -> str:
    path = tmp_path / "doc.pdf"
    path.write_bytes(data)
    r = subprocess.run([*args, str(path)] if args[0] != "pdftotext" else [*args, str(path), "-"],
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    return r.stdout


def checked(data: bytes, tmp_path) -> bytes:
    """The document, after qpdf found no syntax or stream errors in it."""
    out = tool("qpdf", "--check", data=data, tmp_path=tmp_path)
    assert "No syntax or stream encoding errors" in out, out
    assert data.startswith(b"%PDF-1.7\n")
    return data


def pdf_text(data: bytes, tmp_path) -> str:
    # poppler marks right-to-left stretches with embedding controls; the text is what they hold.
    return re.sub("[\u202a-\u202e]", "", tool("pdftotext", data=data, tmp_path=tmp_path)).strip()


def contents(data: bytes) -> str:
    """The page's content stream, decoded."""
    with pikepdf.open(io.BytesIO(data)) as pdf:
        return pdf.pages[0].Contents.read_bytes().decode("latin-1")


def xobjects(data: bytes):
    """(subtype, decoded stream, dictionary keys) of every XObject on the page."""
    with pikepdf.open(io.BytesIO(data)) as pdf:
        res = pdf.pages[0].Resources
        out = []
        for _, x in (res.get("/XObject") or {}).items():
            out.append((str(x.Subtype), x.read_bytes().decode("latin-1"), set(x.keys()),
                        x.get("/Group")))
        return out


PAINTING = {"f", "f*", "F", "B", "B*", "b", "b*", "S", "s", "Tj", "TJ", "'", '"', "Do", "sh", "BI"}


def pdfua_problems(data: bytes) -> list:
    """What a one-figure document with a title violates among the PDF/UA-1 clauses a machine can
    check: tagging declared, structure tree with a parent tree reaching the page's content,
    a Figure with alternative text and a layout box, title shown, language, the PDF/UA
    identifier in XMP, every font embedded with a ToUnicode map, no painting outside marked
    content."""
    problems = []
    with pikepdf.open(io.BytesIO(data)) as pdf:
        root = pdf.Root
        if not (root.get("/MarkInfo") and bool(root.MarkInfo.get("/Marked"))):
            problems.append("MarkInfo/Marked is not true")
        if not str(root.get("/Lang", "")):
            problems.append("no document language")
        vp = root.get("/ViewerPreferences")
        if not (vp and bool(vp.get("/DisplayDocTitle"))):
            problems.append("DisplayDocTitle is not true")
        if not str(pdf.docinfo.get("/Title", "")):
            problems.append("no title in the document information")
        if "/Metadata" not in root:
            problems.append("no XMP metadata")
        else:
            xmp = root.Metadata.read_bytes().decode("utf-8")
            if not re.search(r"<pdfuaid:part>1</pdfuaid:part>", xmp):
                problems.append("XMP lacks the PDF/UA identifier")
            if "<dc:title>" not in xmp:
                problems.append("XMP lacks dc:title")
        tree = root.get("/StructTreeRoot")
        page = pdf.pages[0].obj
        if tree is None:
            problems.append("no structure tree")
        else:
            figures = []
            stack = [tree.K]
            while stack:
                k = stack.pop()
                if isinstance(k, pikepdf.Array):
                    stack.extend(k)
                elif isinstance(k, pikepdf.Dictionary) and k.get("/S") is not None:
                    if k.S == "/Figure":
                        figures.append(k)
                    if "/K" in k:
                        stack.append(k.K)
            if len(figures) != 1:
                problems.append(f"{len(figures)} Figure elements")
            for f in figures:
                if not str(f.get("/Alt", "")):
                    problems.append("Figure without alternative text")
                a = f.get("/A")
                if not (a and a.get("/O") == "/Layout" and len(a.get("/BBox", [])) == 4):
                    problems.append("Figure without a layout BBox")
            if "/StructParents" not in page:
                problems.append("page without StructParents")
            elif "/ParentTree" not in tree:
                problems.append("no ParentTree")
            else:
                nums = list(tree.ParentTree.Nums)
                entry = dict(zip(nums[0::2], nums[1::2])).get(int(page.StructParents))
                if entry is None or not figures or entry[0].objgen != figures[0].objgen:
                    problems.append("ParentTree does not lead the page's content to the Figure")
        for _, font in (pdf.pages[0].Resources.get("/Font") or {}).items():
            if "/ToUnicode" not in font:
                problems.append(f"font {font.BaseFont} without ToUnicode")
            desc = font.DescendantFonts[0].FontDescriptor
            if not any(k in desc for k in ("/FontFile", "/FontFile2", "/FontFile3")):
                problems.append(f"font {font.BaseFont} not embedded")
        depth = 0
        for operands, op in pikepdf.parse_content_stream(pdf.pages[0]):
            op = str(op)
            if op in ("BDC", "BMC"):
                depth += 1
            elif op == "EMC":
                depth -= 1
            elif op in PAINTING and depth == 0:
                problems.append(f"{op} outside marked content")
                break
    return problems


def gallery_scene():
    """Paths, a clip, an opacity group, markers, a translucent image and text."""
    s = vt.Scene(300, 200)
    s.add_path([(10, 10), (290, 10), (290, 190), (10, 190)], close=True,
               fill_color=(230, 240, 255, 255))
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(20, 20, 200, 150))
    s.add_path([(0, 0), (300, 200)], stroke_color=(200, 30, 30, 255), stroke_width=6)
    s.add_path([(30, 130), (80, 30), (130, 130)], close=True, fill_color=(30, 160, 60, 160),
               stroke_color=(0, 0, 0, 255), stroke_width=2, join="miter")
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    s.add_path([(120, 60), (180, 60), (180, 120), (120, 120)], close=True,
               fill_color=(0, 0, 255, 255))
    s.add_path([(140, 40), (170, 130)], stroke_color=(0, 0, 0, 255), stroke_width=4, dash=[6, 3])
    s.end_group()
    s.begin_group(0.8, 0.3, -0.3, 0.8, 200, 120)
    s.add_path([(0, 0), (40, 0), (40, 20)], stroke_color=(120, 0, 120, 255), stroke_width=3,
               cap="round", join="bevel")
    s.end_group()
    s.add_markers_xform([0.1, 0.3, 0.5, 0.7, 0.9], [0.2, 0.8, 0.5, 0.3, 0.9], 150, 20, -100, 130,
                        "o", 8.0, (255, 128, 0, 255), edge_color=(0, 0, 0, 255), edge_width=1.0)
    px = bytearray()
    for row in range(20):
        for col in range(20):
            px += bytes([col * 12, row * 12, 0, 128 if row < 10 and col < 10 else 255])
    s.add_image(bytes(px), 20, 20, 230, 10, 40, 40)
    s.add_text(20, 185, "Axis label (m/s) 42", 14)
    return s


def test_document_structure_fonts_and_text(liberation_body, tmp_path):
    s = gallery_scene()
    s.add_text(150, 185, "\u2207\u22c5u = 0", 14)  # the nabla comes from a fallback face
    data = checked(s.to_pdf(), tmp_path)
    info = tool("pdfinfo", data=data, tmp_path=tmp_path)
    assert re.search(r"PDF version:\s+1\.7", info)
    assert re.search(r"Page size:\s+300 x 200 pts", info)
    assert re.search(r"Tagged:\s+no", info)
    fonts = tool("pdffonts", data=data, tmp_path=tmp_path).splitlines()[2:]
    assert len(fonts) >= 2
    for line in fonts:
        name, *_, emb, sub, uni, _obj, _gen = line.split()
        assert re.fullmatch(r"[A-Z]{6}\+\S+", name) and (emb, sub, uni) == ("yes", "yes", "yes")
    text = pdf_text(data, tmp_path)
    assert "Axis label (m/s) 42" in text and "\u2207\u22c5u = 0" in text


def transformed_scene():
    """An opacity group with a clip inside a rotated group scaled 50-fold down: the layer's box
    and every coordinate's precision follow the scale."""
    s = vt.Scene(300, 200)
    s.begin_group(0.02, 0.01, -0.01, 0.02, 150, 100)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5, clip=(-3000, -3000, 6000, 4000))
    s.add_path([(-4000, -4000), (4000, -4000), (4000, 4000), (-4000, 4000)], close=True,
               fill_color=(200, 0, 0, 255))
    s.add_path([(-3000, 0), (3000, 0)], stroke_color=(0, 0, 255, 255), stroke_width=300)
    s.add_markers_xform([-2000, 0, 2000], [1000, 1000, 1000], 1, 0, 0, 1, "s", 800.0,
                        (0, 150, 0, 255), edge_color=(0, 0, 0, 255), edge_width=80)
    s.add_text(-2500, -1500, "Scaled", 900.0)
    s.end_group()
    s.end_group()
    return s


# Three independent renderers: poppler, MuPDF and Ghostscript (with anti-aliasing on).
RENDERERS = {
    "pdftoppm": lambda pdf, png: ["pdftoppm", "-r", "144", "-png", "-singlefile", str(pdf),
                                  str(png.with_suffix(""))],
    "mutool": lambda pdf, png: ["mutool", "draw", "-q", "-r", "144", "-o", str(png), str(pdf)],
    "gs": lambda pdf, png: ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m",
                            "-r144", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                            f"-sOutputFile={png}", str(pdf)],
}


@pytest.mark.parametrize("renderer", RENDERERS)
@pytest.mark.parametrize("build", [gallery_scene, transformed_scene])
def test_page_matches_our_png(build, renderer, liberation_body, tmp_path):
    import numpy as np
    exe = "gs" if renderer == "gs" else renderer
    assert shutil.which(exe), f"{exe} is missing: scripts/setup installs it"
    s = build()
    pdf, png = tmp_path / "g.pdf", tmp_path / "g.png"
    pdf.write_bytes(checked(s.to_pdf(), tmp_path))
    subprocess.run(RENDERERS[renderer](pdf, png), check=True, timeout=60, capture_output=True)
    theirs = np.asarray(Image.open(png).convert("RGB"), float)
    ours = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=144))).convert("RGB"), float)
    assert ours.shape == theirs.shape == (400, 600, 3)
    diff = np.abs(ours - theirs).max(axis=2)
    # Anti-aliasing only (measured 0.7 to 1.5); leaving out the gallery's clip, its group
    # opacity or its image moved poppler's mean to 5.7, 7.9 and 6.4.
    assert diff.mean() < 2.0
    assert (diff > 64).mean() < 0.02


@pytest.mark.parametrize("size, message", [
    ((0, 480), "figure size must be positive, got 0 x 480 pt"),
    ((640, -1), "figure size must be positive, got 640 x -1 pt"),
    ((math.nan, 10), "figure size must be positive, got NaN x 10 pt"),
    ((1e39, 10), "figure size must be positive, got 1000000000000000000000000000000000000000 x 10 pt"),
])
def test_size_errors(size, message):
    with pytest.raises(ValueError) as e:
        vt.Scene(*size).to_pdf()
    assert str(e.value) == message


def test_arguments_are_checked():
    s = vt.Scene(10, 10)
    with pytest.raises(TypeError, match="tagged"):
        s.to_pdf(tagged=1)
    with pytest.raises(TypeError, match="title"):
        s.to_pdf(title=b"x")
    with pytest.raises(TypeError, match="dpi"):
        s.to_pdf(dpi="high")
    assert vt.Scene.to_pdf.__text_signature__ == "($self, tagged=False, title=None, alt=None, dpi=200.0)"
    assert vt.Scene.to_pdf.__doc__.startswith(
        "Render to PDF bytes (real, embedded/subsetted, editable text).")


def test_metadata_only_when_tagged(tmp_path):
    s = gallery_scene()
    untagged = checked(s.to_pdf(title="Ignored", alt="ignored"), tmp_path)
    with pikepdf.open(io.BytesIO(untagged)) as pdf:
        assert "/Title" not in pdf.docinfo and "/StructTreeRoot" not in pdf.Root
    assert untagged == s.to_pdf()

    tagged = checked(s.to_pdf(tagged=True), tmp_path)
    info = tool("pdfinfo", data=tagged, tmp_path=tmp_path)
    assert re.search(r"Tagged:\s+yes", info) and re.search(r"Producer:\s+vantrelo", info)
    assert not re.search(r"^Title:", info, re.M)
    with pikepdf.open(io.BytesIO(tagged)) as pdf:
        assert str(pdf.Root.Lang) == "en"
        assert str(pdf.Root.StructTreeRoot.K.Alt) == "figure"


def test_tagged_document_with_title_meets_pdfua_clauses(liberation_body, tmp_path):
    s = gallery_scene()
    data = checked(s.to_pdf(tagged=True, title="Speed (m/s) \\ \u00e9\u00e8", alt="A chart"),
                   tmp_path)
    assert pdfua_problems(data) == []
    info = tool("pdfinfo", data=data, tmp_path=tmp_path)
    assert re.search(r"Title:\s+Speed \(m/s\) \\ \u00e9\u00e8", info)
    # Without a title the document is tagged but cannot claim PDF/UA.
    untitled = pdfua_problems(s.to_pdf(tagged=True))
    assert "XMP lacks the PDF/UA identifier" in untitled


@pytest.mark.parametrize("title", [
    ") /Type /Catalog (",
    "\\",
    "\x00\x01\x1f\x7f<>&\"'",
    "\ud800 lone \udfff",
    "\U0001d465 \u05e9",
    "",
])
def test_any_title_and_alt_stay_text(title, tmp_path):
    data = checked(vt.Scene(50, 50).to_pdf(tagged=True, title=title, alt=title), tmp_path)
    with pikepdf.open(io.BytesIO(data)) as pdf:
        want = title.encode("utf-16-be", "surrogatepass").decode("utf-16-be", "replace") \
            if "\ud800" not in title else title.replace("\ud800", "\ufffd").replace("\udfff", "\ufffd")
        assert str(pdf.docinfo.Title) == want
        assert str(pdf.Root.StructTreeRoot.K.Alt) == want
        # The XMP packet stays well-formed XML whatever the title holds.
        import xml.dom.minidom
        xml.dom.minidom.parseString(pdf.Root.Metadata.read_bytes())


def test_groups_clips_and_opacity_layers(tmp_path):
    s = vt.Scene(100, 100)
    for opacity, clip in ((0.5, None), (1.0, None), (-0.5, None), (math.nan, None),
                          (1.0, (10, 10, 0, 0))):
        s.begin_group(1, 0, 0, 1, 0, 0, opacity=opacity, clip=clip)
        s.add_path([(0, 0), (50, 50)], stroke_color=(0, 0, 0, 255))
        s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(10, 10, 30, 30))
    s.end_group()
    s.begin_group(math.nan, 0, 0, 1, 0, 0)  # cannot be placed: left out
    s.add_path([(0, 0), (50, 50)], stroke_color=(255, 0, 0, 255))
    s.end_group()
    data = checked(s.to_pdf(), tmp_path)
    page = contents(data)
    layers = [x for x in xobjects(data) if x[3] is not None]
    assert len(layers) == 1 and str(layers[0][3].S) == "/Transparency"
    assert re.search(r"q/G\d+ gs/X\d+ Do Q", page)
    with pikepdf.open(io.BytesIO(data)) as pdf:
        gstates = pdf.pages[0].Resources.ExtGState
        assert [float(g.ca) for _, g in gstates.items() if "/ca" in g] == [0.5]
    # One clip written (the zero-size rectangle still yields a path); none for the NaN group.
    assert page.count("W n") == 2
    assert "1 0 0 rg" not in page and "1 0 0 RG" not in page and "nan" not in page.lower()


def test_markers_recorded_once_or_per_colour(tmp_path):
    xs = [i % 40 * 2.5 for i in range(1000)]
    ys = [i // 40 * 3.7 for i in range(1000)]
    s = vt.Scene(120, 120)
    s.add_markers_xform(xs, ys, 1, 0, 0, 1, "s", 4.0, (0, 90, 200, 255))
    data = checked(s.to_pdf(), tmp_path)
    forms = [x for x in xobjects(data) if x[0] == "/Form"]
    assert len(forms) == 1
    assert contents(data).count(" Do") == 1000

    colours = [(30 + i * 60, 0, 0, 255 if i % 2 else 128) for i in range(4)]
    s2 = vt.Scene(120, 120)
    s2.add_markers_xform_colored(xs[:6], ys[:6], 1, 0, 0, 1, "o", 6.0, colours,
                                 edge_color=(0, 0, 0, 255), edge_width=0.5)
    data2 = checked(s2.to_pdf(), tmp_path)
    page = contents(data2)
    assert page.count(" Do") == 4  # no more copies than colours
    fills = re.findall(r"([\d.]+) ([\d.]+) ([\d.]+) rg", page)
    assert [round(float(r) * 255) for r, _, _ in fills] == [c[0] for c in colours]
    [form] = [x for x in xobjects(data2) if x[0] == "/Form"]
    assert " rg" not in form[1] and "RG" in form[1]  # the shape leaves the fill to each copy


def test_bad_geometry_and_images_never_reach_the_file(tmp_path):
    s = vt.Scene(100, 100)
    s.add_path([(0, 0), (math.nan, 5), (10, 10)], stroke_color=(0, 0, 0, 255))
    s.add_path([(0, 0), (math.inf, 5)], fill_color=(0, 0, 0, 255))
    s.add_path([], fill_color=(0, 0, 0, 255))
    s.add_image(b"", 0, 0, 10, 10, 20, 20)
    s.add_image(bytes(4 * 4), 2, 2, 10, 10, 0, 20)
    s.add_image(bytes(4 * 4), 2, 2, 10, 10, math.nan, 20)
    s.add_text(math.nan, 10, "lost", 12)
    s.add_markers_xform([1, math.nan, 3], [1, 2, math.inf], 1, 0, 0, 1, "o", 4.0, (0, 0, 0, 255))
    # Hairlines: a zero or negative width draws nothing, as in the PNG; a dash never rides one.
    s.add_path([(0, 50), (100, 50)], stroke_color=(0, 0, 0, 255), stroke_width=0.0, dash=[2, 2])
    s.add_path([(0, 60), (100, 60)], stroke_color=(0, 0, 0, 255), stroke_width=1e-6, dash=[2, 2])
    s.add_path([(0, 70), (100, 70)], stroke_color=(0, 0, 0, 255), stroke_width=1, dash=[2, 2, 1])
    data = checked(s.to_pdf(), tmp_path)
    page = contents(data)
    assert not re.search(r"nan|inf", page, re.I)
    assert [x for x in xobjects(data) if x[0] == "/Image"] == []
    assert re.findall(r"(\S+) w\n", page) == ["0.000001", "1"]
    assert re.findall(r"(\[[^\]]*\])0 d", page) == ["[2 2]", "[]"]
    assert page.count(" Do") == 1 and "lost" not in pdf_text(data, tmp_path)


def test_image_with_alpha_has_a_soft_mask(tmp_path):
    s = vt.Scene(100, 100)
    s.add_image(bytes([255, 0, 0, 128] * 4), 2, 2, 10, 10, 30, 30)
    s.add_image(bytes([0, 255, 0, 255] * 4), 2, 2, 50, 10, 30, 30)
    data = checked(s.to_pdf(dpi=72), tmp_path)
    with pikepdf.open(io.BytesIO(data)) as pdf:
        images = [x for _, x in pdf.pages[0].Resources.XObject.items()]
        assert ["/SMask" in x for x in images] == [True, False]
        assert [(int(x.Width), int(x.Height)) for x in images] == [(30, 30), (30, 30)]
        assert set(images[0].SMask.read_bytes()) == {128}


@pytest.mark.parametrize("label", [
    "\u05e9\u05dc\u05d5\u05dd",          # right to left, shaped as such
    "Speed v\u2081 \u2207 \u00b5m",     # subscript and a fallback symbol
])
def test_labels_copy_out_as_their_text(label, liberation_body, tmp_path):
    s = vt.Scene(300, 60)
    s.add_text(10, 30, label, 16)
    assert pdf_text(checked(s.to_pdf(), tmp_path), tmp_path) == label


def test_control_characters_copy_as_themselves_not_as_boxes(liberation_body, tmp_path):
    # The controls draw as the blank glyph, which maps to a space: the text carries them through
    # ActualText instead, and .notdef never maps to any text.
    s = vt.Scene(300, 60)
    s.add_text(10, 30, "a\x01b \u0f00", 16)  # U+0F00: no face here draws Tibetan
    data = checked(s.to_pdf(), tmp_path)
    with pikepdf.open(io.BytesIO(data)) as pdf:
        for _, font in pdf.pages[0].Resources.Font.items():
            cmap = font.ToUnicode.read_bytes()
            entries = b"".join(re.findall(rb"beginbfchar\n(.*?)endbfchar", cmap, re.S))
            assert entries and b"<0000><" not in entries
    assert "ActualText" in contents(data)


def test_same_scene_same_bytes(liberation_body):
    s = gallery_scene()
    assert s.to_pdf() == s.to_pdf()
    assert s.to_pdf(tagged=True, title="t") == s.to_pdf(tagged=True, title="t")
    assert s.to_pdf(tagged=True, title="t") != s.to_pdf(tagged=True, title="u")


# Gallery scenes poppler draws as our PNG does. Left out: images (poppler smooths enlarged
# pixels), small markers (its anti-aliasing of dense thin edges differs by about 3 of 255),
# square caps on zero-length subpaths (PDF paints degenerate subpaths only with round caps) and
# text (judged above and by the browser).
POPPLER_SCENES = ["clips_and_transforms", "opacity_groups", "dashes", "colored_markers", "joins"]


@pytest.mark.parametrize("name", POPPLER_SCENES)
def test_gallery_scene_matches_our_png(name, tmp_path):
    import svg_gallery as gallery
    [(_, ours, _)] = gallery.render_all([name])
    pdf = tmp_path / "g.pdf"
    pdf.write_bytes(gallery.SCENES[name][0]().to_pdf())
    subprocess.run(["pdftoppm", "-r", str(gallery.DPI), "-png", "-singlefile", str(pdf),
                    str(tmp_path / "g")], check=True, timeout=60)
    diff = gallery.mean_difference(ours, gallery.pixels((tmp_path / "g.png").read_bytes()))
    assert diff < 1.0, f"{name}: poppler's picture differs by {diff:.3f} of 255"


@pytest.mark.parametrize("cap, ink", [("square", 100), ("round", 78.5), ("butt", 0)])
def test_zero_length_subpaths_draw_their_caps(cap, ink, tmp_path):
    # PDF paints a subpath that stays on one point only with round caps; the square of a square
    # cap, which the PNG and SVG viewers draw, must come from the writer.
    import numpy as np
    s = vt.Scene(40, 40)
    s.begin_group(0.6, 0.8, -0.8, 0.6, 20, 20)  # turned: the square turns with the group
    s.add_path([(0, 0), (0, 0)], stroke_color=(0, 0, 0, 255), stroke_width=10, cap=cap)
    s.end_group()
    pdf = tmp_path / "p.pdf"
    pdf.write_bytes(checked(s.to_pdf(), tmp_path))
    subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", "-gray", str(pdf),
                    str(tmp_path / "p")], check=True, timeout=60)
    theirs = 255 - np.asarray(Image.open(tmp_path / "p.png").convert("L"), float)
    ours = 255 - np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))).convert("L"), float)
    # Ink in whole pixels: the area of the cap, round caps being polygons at this size.
    assert theirs.sum() / 255 == pytest.approx(ink, rel=0.1, abs=2)
    assert ours.sum() / 255 == pytest.approx(ink, rel=0.1, abs=2)
    assert np.abs(theirs - ours).mean() < 2.0


@pytest.mark.parametrize("fontset", ["sans", "stix"])
def test_cff_math_faces_embed_as_cid_type0(fontset, tmp_path):
    vt.set_mathtext_fontset(fontset)
    try:
        s = vt.Scene(300, 60)
        s.add_text(10, 30, "xyz \u2211\u222b \u03b1", 16, font="math")
        data = checked(s.to_pdf(), tmp_path)
    finally:
        vt.set_mathtext_fontset("sans")
    [font] = tool("pdffonts", data=data, tmp_path=tmp_path).splitlines()[2:]
    assert "CID Type 0C" in font and font.split()[-5:-2] == ["yes", "yes", "yes"]
    assert pdf_text(data, tmp_path) == "xyz \u2211\u222b \u03b1"


def test_export_holds_the_scene_shared_while_the_lock_is_released():
    import threading
    s = vt.Scene(100, 100)
    n = 300_000
    xs = [i / n for i in range(n)]
    s.add_markers_xform(xs, xs, 100, 0, 100, 0, "o", 3.0, (0, 0, 0, 255))
    docs, errors = [], []
    threads = [threading.Thread(target=lambda: docs.append(s.to_pdf())) for _ in range(2)]
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        try:
            s.add_path([(0, 0), (1, 1)], stroke_color=(0, 0, 0, 255))
        except RuntimeError as e:
            errors.append(str(e))
    for t in threads:
        t.join()
    assert len(docs) == 2 and docs[0] == docs[1]
    assert errors and set(errors) == {"Already borrowed"}


@pytest.mark.skipif(not hasattr(vt.Scene, "add_math"), reason="no math engine in this build")
@pytest.mark.parametrize("fontset", ["sans", "stix"])
@pytest.mark.parametrize("label, want", [
    (r"$T_{\mathrm{eff}}$ [K]", "Teff [K]"),
    (r"$10^{-3}$", "10\u22123"),
    (r"$\mu \pm \sigma$", "\u03bc \u00b1 \u03c3"),
    (r"Area $\pi r^2$", "Area \u03c0r2"),
    (r"$\mathbb{R}^n$", "Rn"),  # a styled letter copies as the letter typed
])
def test_math_labels_copy_out_as_their_text(label, want, fontset, liberation_body, tmp_path):
    # Math glyphs are placed by id from the math faces (italic letters drawn from the
    # mathematical alphabets): each still copies as the character it stands for. Scripts sit
    # on their own baselines, so only the characters and their order are compared.
    vt.set_mathtext_fontset(fontset)
    try:
        s = vt.Scene(300, 60)
        s.add_math(10, 40, label, 16)
        data = checked(s.to_pdf(), tmp_path)
    finally:
        vt.set_mathtext_fontset("sans")
    got = re.sub(r"\s", "", pdf_text(data, tmp_path))
    assert got == re.sub(r"\s", "", want)


def test_long_page_content_is_split_between_tokens(tmp_path):
    import numpy as np
    s = vt.Scene(400, 300)
    t = np.linspace(0, 1, 40_000)
    s.add_path(list(zip(10 + 380 * t, 150 + 100 * np.sin(t * 400))), stroke_color=(0, 0, 0, 255))
    data = checked(s.to_pdf(), tmp_path)
    with pikepdf.open(io.BytesIO(data)) as pdf:
        parts = [c.read_bytes() for c in pdf.pages[0].obj.Contents]
        assert len(parts) >= 2 and all(p.endswith(b"\n") for p in parts)
        ops = [str(op) for _, op in pikepdf.parse_content_stream(pdf.pages[0])]
    assert ops.count("l") == 39_999 and ops[-1] == "S"
