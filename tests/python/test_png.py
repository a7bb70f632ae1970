"""Scene.to_png: file structure checked by our own chunk walker and pngcheck, pixels by Pillow."""
import io
import shutil
import struct
import subprocess
import threading
import time
import zlib

import numpy as np
import pytest
from PIL import Image

import _vantrelo_core as vt


def chunks(data):
    """(type, payload) of every chunk, checking signature, lengths and CRCs on the way."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    out, pos = [], 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        payload = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + payload), kind
        out.append((kind.decode(), payload))
        pos += 12 + length
    assert pos == len(data)
    return out


def pngcheck(data, tmp_path):
    if shutil.which("pngcheck") is None:
        pytest.skip("pngcheck not installed")
    f = tmp_path / "x.png"
    f.write_bytes(data)
    r = subprocess.run(["pngcheck", str(f)], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr


def pixels(data):
    im = Image.open(io.BytesIO(data))
    assert im.mode == "RGBA"
    return np.asarray(im)


@pytest.mark.parametrize("dpi, ppm, size", [(200.0, 7874, (278, 139)), (0.0, 2835, (100, 50)),
                                            (float("nan"), 2835, (100, 50)),
                                            (300.0, 11811, (417, 208))])
def test_layout_phys_and_single_idat(dpi, ppm, size, tmp_path):
    s = vt.Scene(100, 50)
    s.add_path([(10, 10), (90, 40)], stroke_color=(200, 30, 30, 255), stroke_width=3)
    data = s.to_png(dpi=dpi)
    pngcheck(data, tmp_path)
    cs = chunks(data)
    assert [k for k, _ in cs] == ["IHDR", "pHYs", "IDAT", "IEND"]
    w, h, depth, ctype, comp, filt, inter = struct.unpack(">IIBBBBB", cs[0][1])
    assert (w, h) == size and (depth, ctype, comp, filt, inter) == (8, 6, 0, 0, 0)
    assert struct.unpack(">IIB", cs[1][1]) == (ppm, ppm, 1)
    raw = zlib.decompress(cs[2][1])  # checks the stitched stream and its Adler-32
    assert len(raw) == h * (w * 4 + 1)
    assert set(raw[::w * 4 + 1]) <= {0, 1, 2, 3, 4}


def test_empty_scenes():
    one = pixels(vt.Scene(0.2, 0.2).to_png(dpi=72, transparent=True))
    assert one.shape == (1, 1, 4) and tuple(one[0, 0]) == (0, 0, 0, 0)
    assert pixels(vt.Scene(0, 0).to_png()).shape == (1, 1, 4)
    white = pixels(vt.Scene(30, 20).to_png(dpi=72))
    assert white.shape == (20, 30, 4) and (white == 255).all()
    clear = pixels(vt.Scene(30, 20).to_png(dpi=72, transparent=True))
    assert (clear == 0).all()


def test_oversized_page_fails_before_allocating():
    with pytest.raises(ValueError) as e:
        vt.Scene(100000, 100000).to_png(dpi=72)
    assert str(e.value) == ("raster would be 100000 x 100000 px (40.0 GB, limit 4 GB); "
                            "reduce the figure size or the dpi")


def test_pixel_aligned_fill_and_transparent_unpremultiply():
    s = vt.Scene(20, 10)
    s.add_path([(5, 2), (15, 2), (15, 8), (5, 8)], fill_color=(0, 0, 255, 255), close=True)
    s.add_path([(0, 0), (4, 0), (4, 4), (0, 4)], fill_color=(200, 100, 50, 128), close=True)
    px = pixels(s.to_png(dpi=72))
    assert tuple(px[5, 10]) == (0, 0, 255, 255)
    assert tuple(px[0, 19]) == (255, 255, 255, 255)
    # Half-transparent over white: 200*128/255 + 255*(1 - 128/255) ~ 227.
    assert abs(int(px[1, 1, 0]) - 227) <= 1
    clear = pixels(s.to_png(dpi=72, transparent=True))
    # Straight alpha comes back out of the premultiplied render within a rounding step.
    r, g, b, a = (int(v) for v in clear[1, 1])
    assert a == 128 and abs(r - 200) <= 2 and abs(g - 100) <= 2 and abs(b - 50) <= 2
    assert tuple(clear[5, 19]) == (0, 0, 0, 0)


def test_opacity_group_composites_once():
    s = vt.Scene(40, 20)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    s.add_path([(0, 0), (25, 0), (25, 20), (0, 20)], fill_color=(255, 0, 0, 255), close=True)
    s.add_path([(15, 0), (40, 0), (40, 20), (15, 20)], fill_color=(255, 0, 0, 255), close=True)
    s.end_group()
    px = pixels(s.to_png(dpi=72))
    left, overlap, right = px[10, 5], px[10, 20], px[10, 35]
    assert tuple(left) == tuple(overlap) == tuple(right)
    assert abs(int(left[1]) - 127) <= 1  # half red over white


def test_clips_intersect_and_unconvertible_clip_is_ignored():
    def page(*clips):
        s = vt.Scene(40, 40)
        for c in clips:
            s.begin_group(1, 0, 0, 1, 0, 0, clip=c)
        s.add_path([(0, 0), (40, 0), (40, 40), (0, 40)], fill_color=(0, 0, 0, 255), close=True)
        for _ in clips:
            s.end_group()
        return pixels(s.to_png(dpi=72))[..., 0] < 128

    inside = page((0, 0, 30, 30), (10, 10, 30, 30))
    assert inside.sum() == 20 * 20 and inside[10:30, 10:30].all()
    assert page((float("nan"), 0, 10, 10)).all()  # a clip that does not convert: unclipped
    assert not page((10, 10, 0, 20)).any()         # a zero-area clip hides everything


def test_three_entry_dash_strokes_solid():
    def render(dash):
        s = vt.Scene(60, 20)
        s.add_path([(5, 10), (55, 10)], stroke_color=(0, 0, 0, 255), stroke_width=4, dash=dash)
        return pixels(s.to_png(dpi=72))

    solid = render(None)
    assert (render([6.0, 3.0, 2.0]) == solid).all()
    dashed = render([6.0, 4.0])
    assert not (dashed == solid).all()
    row = dashed[10, 5:55, 0]
    assert (row < 50).sum() > 20 and (row > 200).sum() > 10  # on and off stretches


def checker(n):
    img = np.zeros((n, n, 4), np.uint8)
    img[..., 3] = 255
    img[(np.arange(n)[:, None] + np.arange(n)[None, :]) % 2 == 0, :3] = 255
    return img


def test_image_magnification_rule():
    img = checker(10)

    def render(size_pt):
        s = vt.Scene(size_pt, size_pt)
        s.add_image(img.tobytes(), 10, 10, 0, 0, size_pt, size_pt)
        return pixels(s.to_png(dpi=72))

    big = render(1000)  # 100x magnification: drawn from the 10x10 source, nearest-neighbour
    want = np.repeat(np.repeat(img, 100, axis=0), 100, axis=1)
    assert (big == want).all()
    small = render(45)  # 4.5x: resampled to 45x45, so cells straddling a boundary are grey
    grey = (small[..., 0] > 50) & (small[..., 0] < 205)
    assert grey.any()
    assert tuple(small[0, 0]) == (255, 255, 255, 255)


def test_flipped_image_rows_reach_the_right_place():
    img = np.zeros((2, 1, 4), np.uint8)
    img[0] = (255, 0, 0, 255)
    img[1] = (0, 0, 255, 255)
    s = vt.Scene(10, 20)
    s.add_image(img.tobytes(), 1, 2, 0, 0, 10, 20)
    px = pixels(s.to_png(dpi=72))
    assert tuple(px[2, 5]) == (255, 0, 0, 255) and tuple(px[17, 5]) == (0, 0, 255, 255)


def test_borrow_is_held_while_rendering():
    rng = np.random.default_rng(1)
    s = vt.Scene(800, 800)
    for _ in range(150):
        pts = [tuple(p) for p in rng.uniform(0, 800, (3, 2))]
        s.add_path(pts, fill_color=(10, 20, 30, 100), stroke_color=(0, 0, 0, 255),
                   stroke_width=2, close=True)
    started = threading.Event()
    out = {}

    def work():
        started.set()
        out["png"] = s.to_png(dpi=250)

    t = threading.Thread(target=work)
    t.start()
    started.wait()
    time.sleep(0.02)
    assert t.is_alive(), "render finished too fast for the test to mean anything"
    t0 = time.perf_counter()
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        s.add_path([(0, 0), (1, 1)])
    assert time.perf_counter() - t0 < 0.05
    t.join()
    assert out["png"].startswith(b"\x89PNG")


def test_argument_errors_name_the_argument():
    s = vt.Scene(10, 10)
    with pytest.raises(TypeError, match="dpi"):
        s.to_png(dpi="high")
    with pytest.raises(TypeError):
        s.to_png(200.0, False, 3)
    assert s.to_png(transparent=True).startswith(b"\x89PNG")


def test_image_declaring_more_pixels_than_its_buffer_is_skipped():
    # 4e9 x 1 declared, 4 bytes given: resampling must refuse before building per-pixel taps.
    s = vt.Scene(20, 20)
    s.add_image(b"\0\0\0\xff", 4_000_000_000, 1, 0, 0, 20, 20)
    s.add_image(bytes([255, 0, 0, 255]) * 4, 2, 2, 0, 0, 10, 10)
    im = Image.open(io.BytesIO(s.to_png(dpi=72))).convert("RGBA")
    assert im.getpixel((2, 2)) == (255, 0, 0, 255)
    assert im.getpixel((15, 15)) == (255, 255, 255, 255)
    assert "<image" in s.to_svg()


@pytest.mark.parametrize("kind", ["noise", "plot", "noise-and-flat"])
def test_many_pieces_decode_everywhere(kind, tmp_path):
    # Several 256 KiB deflate pieces joined into one stream: zlib, pngcheck and Pillow must all
    # read it back to the pixels. Noise compresses to stored blocks, the plot to Huffman ones.
    rng = np.random.default_rng(4)
    if kind == "plot":
        s = vt.Scene(400, 300)
        xs = np.linspace(0, 400, 2000)
        s.add_line_xform(xs, np.sin(xs / 9) * 100 + rng.normal(0, 5, xs.size), 1, 0, 1, 150,
                         (31, 119, 180, 255), stroke_width=1.5)
        data = s.to_png(dpi=200)
        want = None
    else:
        img = rng.integers(0, 256, (500, 400, 4), dtype=np.uint8)
        img[..., 3] = 255
        if kind == "noise-and-flat":
            img[::2] = (10, 200, 30, 255)
        s = vt.Scene(400, 500)
        s.add_image(img.tobytes(), 400, 500, 0, 0, 400, 500)
        data = s.to_png(dpi=72)
        want = img
    pngcheck(data, tmp_path)
    cs = chunks(data)
    raw = zlib.decompress(b"".join(p for k, p in cs if k == "IDAT"))
    w, h = struct.unpack(">II", cs[0][1][:8])
    assert len(raw) == h * (w * 4 + 1) > 3 * 262144
    px = pixels(data)
    assert px.shape == (h, w, 4)
    if want is not None:
        assert (px == want).all()
    else:
        assert (px[..., :3] < 250).any()  # the line is there
