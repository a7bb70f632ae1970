import io
import math
import struct
import subprocess
import threading

import numpy as np
import pytest
from PIL import Image

import _vantrelo_core as vt


# --- independent readers -------------------------------------------------------------------

def gif_blocks(data):
    """Walks a GIF stream: returns (screen width, height, list of (kind, bytes)) where kind is
    'ext:<label hex>' with the extension's joined sub-blocks, or 'image' with the descriptor."""
    assert data[:6] == b"GIF89a"
    w, h, packed = struct.unpack_from("<HHB", data, 6)
    pos = 13 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0)
    blocks = []

    def sub_blocks(pos):
        out = b""
        while data[pos]:
            out += data[pos + 1:pos + 1 + data[pos]]
            pos += 1 + data[pos]
        return out, pos + 1

    while data[pos] != 0x3B:
        if data[pos] == 0x21:
            label = data[pos + 1]
            body, pos = sub_blocks(pos + 2)
            blocks.append((f"ext:{label:02x}", body))
        else:
            assert data[pos] == 0x2C
            desc = data[pos:pos + 10]
            pos += 10
            if desc[9] & 0x80:
                pos += 3 << ((desc[9] & 7) + 1)
            _, pos = sub_blocks(pos + 1)  # LZW minimum code size, then the data
            blocks.append(("image", desc))
    assert pos == len(data) - 1
    return w, h, blocks


def png_chunks(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, out = 8, []
    while pos < len(data):
        n, kind = struct.unpack_from(">I4s", data, pos)
        out.append((kind.decode(), data[pos + 8:pos + 8 + n]))
        pos += 12 + n
    return out


def pngcheck(tmp_path, data):
    p = tmp_path / "anim.png"
    p.write_bytes(data)
    r = subprocess.run(["pngcheck", str(p)], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr


def rgb_frames(data):
    im = Image.open(io.BytesIO(data))
    frames = []
    for i in range(im.n_frames):
        im.seek(i)
        frames.append(np.asarray(im.convert("RGB")))
    return im, frames


# --- fixtures ------------------------------------------------------------------------------

def plot_scene(w=64, h=48, shift=0.0, color=(31, 119, 180, 255)):
    """A plain plot: axes frame, one line, a filled bar."""
    s = vt.Scene(w, h)
    s.add_path([(4, 4), (w - 4, 4), (w - 4, h - 4), (4, h - 4)], stroke_color=(0, 0, 0, 255),
               close=True)
    s.add_path([(4 + shift, h - 8), (w / 2, 8), (w - 4, h / 2)], stroke_color=color,
               stroke_width=2.0)
    s.add_path([(10, h - 4), (10, h - 14), (16, h - 14), (16, h - 4)],
               fill_color=(255, 127, 14, 255), close=True)
    return s


def gradient_scene():
    x, y = np.meshgrid(np.arange(256), np.arange(256))
    rgba = np.stack([x, y, np.full_like(x, 128), np.full_like(x, 255)], -1).astype(np.uint8)
    s = vt.Scene(256, 256)
    s.add_image(rgba.tobytes(), 256, 256, 0, 0, 256, 256)
    return s, rgba[..., :3]


# --- entry steps and errors ----------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda: vt.scenes_to_gif([], 1.0, 10),
    lambda: vt.scenes_to_apng([], 72.0, 1, 10),
])
def test_empty_list_refused(call):
    with pytest.raises(ValueError, match="^animation needs at least one frame$"):
        call()


@pytest.mark.parametrize("call, exc, message", [
    (lambda s: vt.scenes_to_gif([s], 1.0, 70000), OverflowError, "out of range"),
    (lambda s: vt.scenes_to_apng([s], 72.0, 1, -1), OverflowError, "out of range"),
    (lambda s: vt.scenes_to_gif([s, 3], 1.0, 10), TypeError, "^argument 'scenes': "),
    (lambda s: vt.scenes_to_gif(s, 1.0, 10), TypeError, "^argument 'scenes': "),
    (lambda s: vt.scenes_to_apng([s], 72.0, 1, 10, infinite=1), TypeError, "^argument 'infinite'"),
])
def test_argument_errors(call, exc, message):
    with pytest.raises(exc, match=message):
        call(plot_scene())


def test_frame_size_mismatch_messages():
    scenes = [vt.Scene(100, 100), vt.Scene(120, 100)]
    with pytest.raises(ValueError) as gif:
        vt.scenes_to_gif(scenes, 1.0, 10)
    assert str(gif.value) == "every animation frame must be 100 x 100 px, got 120 x 100"
    with pytest.raises(ValueError) as apng:
        vt.scenes_to_apng(scenes, 72.0, 1, 10)
    assert str(apng.value) == "every animation frame must be 100 x 100 px, got 120 x 100 at frame 1"


def test_gif_side_limit_and_apng_without_it():
    wide = vt.Scene(70000, 100)
    with pytest.raises(ValueError) as e:
        vt.scenes_to_gif([wide], 1.0, 10)
    assert str(e.value) == (
        "a GIF frame can be at most 65535 x 65535 px; this animation is 70000 x 100. Reduce the "
        "figure size or the dpi, or save an APNG (`.png`), which has no such limit.")
    im = Image.open(io.BytesIO(vt.scenes_to_apng([wide], 72.0, 1, 10)))
    assert im.size == (70000, 100)


def test_oversized_render_and_total_are_refused_before_rendering():
    # One frame past 4 GB: the renderer's own message.
    with pytest.raises(ValueError, match="^raster would be 100000 x 100000 px"):
        vt.scenes_to_gif([vt.Scene(100000, 100000)], 1.0, 10)
    # Each of 300 frames fits, together they would hold 4.8 GB of pixels.
    big = vt.Scene(2000, 2000)
    for call in (lambda: vt.scenes_to_gif([big] * 300, 1.0, 10),
                 lambda: vt.scenes_to_apng([big] * 300, 72.0, 1, 10)):
        with pytest.raises(MemoryError, match=r"would allocate 300 frames .* limit 4 GB\)"):
            call()


def test_scene_held_exclusively_elsewhere():
    """A drawing call in another thread holds the scene while it converts its points; an export
    started meanwhile fails at once instead of waiting or reading a scene being changed."""
    s = plot_scene()
    entered, release = threading.Event(), threading.Event()

    class SlowPoints:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i:
                raise IndexError
            entered.set()
            release.wait(10)
            return (0.0, 0.0)

    t = threading.Thread(target=lambda: s.add_path(SlowPoints()))
    t.start()
    try:
        assert entered.wait(10)
        for call in (lambda: vt.scenes_to_gif([plot_scene(), s], 1.0, 10),
                     lambda: vt.scenes_to_apng([s], 72.0, 1, 10)):
            with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
                call()
    finally:
        release.set()
        t.join()
    vt.scenes_to_gif([s, s], 1.0, 10)  # every borrow was given back


# --- GIF stream ----------------------------------------------------------------------------

@pytest.mark.parametrize("infinite", [True, False])
def test_gif_loop_block_and_pillow(infinite):
    data = vt.scenes_to_gif([plot_scene()], 1.0, 7, infinite=infinite)
    w, h, blocks = gif_blocks(data)
    assert (w, h) == (64, 48)
    assert data[10:19] == bytes([0x80, 0, 0, 0, 0, 0, 0, 0, 0])  # 2-entry black global table
    apps = [b for kind, b in blocks if kind == "ext:ff"]
    assert apps == ([b"NETSCAPE2.0\x01\x00\x00"] if infinite else [])
    im = Image.open(io.BytesIO(data))
    assert (im.format, im.size, im.n_frames, im.info["duration"]) == ("GIF", (64, 48), 1, 70)
    assert im.info.get("loop") == (0 if infinite else None)


def test_gif_control_blocks_of_opaque_frames():
    scenes = [plot_scene(shift=k) for k in range(4)]
    data = vt.scenes_to_gif(scenes, 2.0, 300)
    _, _, blocks = gif_blocks(data)
    kinds = [k for k, _ in blocks]
    assert kinds == ["ext:ff"] + ["ext:f9", "image"] * 4
    for kind, body in blocks:
        if kind == "ext:f9":
            assert body == bytes([0x04, 300 & 255, 300 >> 8, 0])
        if kind == "image":
            left, top, w, h, packed = struct.unpack("<HHHHB", body[1:])
            assert (left, top, w, h) == (0, 0, 128, 96)
            assert packed & 0xC0 == 0x80  # local table, not interlaced
    im, frames = rgb_frames(data)
    assert im.n_frames == 4 and im.info["duration"] == 3000
    assert not np.array_equal(frames[0], frames[3])


def test_plain_plot_keeps_exact_colours():
    """Below 257 colours the GIF holds exactly the rendered pixels: the PNG of the same scene
    is the reference."""
    s = vt.Scene(64, 48)
    s.add_path([(2, 2), (62, 2), (62, 46), (2, 46)], stroke_color=(0, 0, 0, 255), close=True)
    for i, c in enumerate([(31, 119, 180), (255, 127, 14), (44, 160, 44), (214, 39, 40)]):
        s.add_path([(6 + 14 * i, 46), (6 + 14 * i, 30 + 3 * i), (16 + 14 * i, 30 + 3 * i),
                    (16 + 14 * i, 46)], fill_color=c + (255,), close=True)
    s.add_path([(4, 26), (30, 6), (60, 20)], stroke_color=(31, 119, 180, 255), stroke_width=1.5)
    for scale in (1.0, 3.0):
        png = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72 * scale))).convert("RGB"))
        assert len(np.unique(png.reshape(-1, 3), axis=0)) <= 256
        _, frames = rgb_frames(vt.scenes_to_gif([s, s], scale, 10))
        for f in frames:
            np.testing.assert_array_equal(f, png)


def test_smooth_gradient_is_quantized():
    """65536 colours become one 256-entry palette; the mean error stays near what Pillow's own
    256-colour quantizer achieves on the same pixels."""
    s, rgb = gradient_scene()
    data = vt.scenes_to_gif([s], 1.0, 10)
    im = Image.open(io.BytesIO(data))
    assert len(im.getpalette()) == 256 * 3
    ours = np.abs(np.asarray(im.convert("RGB")).astype(int) - rgb).sum(-1).mean()
    pil = Image.fromarray(rgb).quantize(256).convert("RGB")
    theirs = np.abs(np.asarray(pil).astype(int) - rgb).sum(-1).mean()
    assert ours < max(1.5 * theirs, 12.0), (ours, theirs)


# --- APNG ----------------------------------------------------------------------------------

@pytest.mark.parametrize("infinite, plays", [(True, 0), (False, 1)])
def test_apng_chunks_and_pillow(tmp_path, infinite, plays):
    scenes = [plot_scene(shift=k) for k in range(3)]
    data = vt.scenes_to_apng(scenes, 144.0, 1, 4, infinite=infinite)
    pngcheck(tmp_path, data)
    chunks = png_chunks(data)
    assert [k for k, _ in chunks] == ["IHDR", "pHYs", "acTL", "fcTL", "IDAT", "fcTL", "fdAT",
                                      "fcTL", "fdAT", "IEND"]
    assert struct.unpack(">II", chunks[2][1]) == (3, plays)
    im, frames = rgb_frames(data)
    assert (im.format, im.size, im.n_frames, im.info["duration"]) == ("PNG", (128, 96), 3, 250)
    assert im.info["loop"] == plays
    # Full colour: each frame is exactly the PNG of its scene.
    for s, f in zip(scenes, frames):
        png = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=144.0))).convert("RGB"))
        np.testing.assert_array_equal(f, png)


@pytest.mark.parametrize("dpi", [0.0, -5.0, math.nan, math.inf])
def test_apng_bad_dpi_renders_at_72(tmp_path, dpi):
    data = vt.scenes_to_apng([plot_scene()], dpi, 1, 10)
    pngcheck(tmp_path, data)
    chunks = dict(png_chunks(data))
    assert struct.unpack(">IIB", chunks["pHYs"]) == (2835, 2835, 1)
    assert struct.unpack(">II", chunks["IHDR"][:8]) == (64, 48)
