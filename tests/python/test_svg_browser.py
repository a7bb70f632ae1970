"""The SVG of each gallery scene, drawn by headless Chromium, against our PNG of the same scene."""
import re
import shutil

import pytest

import svg_gallery as gallery

# Scenes without text differ only by anti-aliasing along edges.
SHAPES_BOUND = 1.0
# Chromium places each glyph of a web font at a whole pixel, so every glyph moves by up to half a
# pixel from our position. Moving all text of the text scene by a quarter pixel (the mean
# rounding of uniformly spread origins) changes our own PNG by 1.8, by half a pixel (the most
# rounding can move it) by 3.7; the browser differs by 2.4. Text drawn in a substitute face
# differs by 10.5.
TEXT_BOUND = 3.5


@pytest.fixture(scope="module")
def browser_renders():
    exe = gallery.browser()
    if exe is None:
        pytest.fail("no headless Chromium (chromium-headless-shell, installed by scripts/setup): "
                    "the SVG output cannot be checked in a browser")
    scenes = gallery.render_all()
    docs = [doc for _, _, doc in scenes]
    # The text scene once more without its embedded fonts: the browser then draws host faces,
    # which the text bound must tell apart.
    text_doc = dict((name, doc) for name, _, doc in scenes)["text"]
    docs.append(re.sub(r"<style>.*?</style>", "", text_doc, flags=re.S))
    shots = gallery.chromium_render(docs, exe)
    return {name: (ours, shot) for (name, ours, _), shot in zip(scenes, shots)}, shots[-1]


KNOWN_WRONG: dict[str, str] = {}


@pytest.mark.parametrize("name", [
    pytest.param(n, marks=pytest.mark.xfail(reason=KNOWN_WRONG[n], strict=True))
    if n in KNOWN_WRONG else n for n in gallery.SCENES])
def test_browser_draws_what_the_png_shows(browser_renders, name):
    ours, shot = browser_renders[0][name]
    bound = TEXT_BOUND if gallery.SCENES[name][1] else SHAPES_BOUND
    diff = gallery.mean_difference(ours, shot)
    assert diff < bound, f"{name}: the browser's picture differs by {diff:.3f} of 255"


def test_text_bound_catches_a_substitute_face(browser_renders):
    ours, _ = browser_renders[0]["text"]
    assert gallery.mean_difference(ours, browser_renders[1]) > TEXT_BOUND


# librsvg draws neither @font-face nor per-glyph positions, so it judges no text; and it turns
# the squares of zero-length dashes along the path, where Chromium and we keep them square to
# the axes.
RSVG_SCENES = [name for name, (_, has_text) in gallery.SCENES.items()
               if not has_text and name != "caps"]


@pytest.mark.skipif(shutil.which("rsvg-convert") is None, reason="rsvg-convert not installed")
@pytest.mark.parametrize("name", RSVG_SCENES)
def test_librsvg_draws_what_the_png_shows(name):
    [(_, ours, doc)] = gallery.render_all([name])
    diff = gallery.mean_difference(ours, gallery.rsvg_render(doc))
    assert diff < SHAPES_BOUND, f"{name}: librsvg's picture differs by {diff:.3f} of 255"
