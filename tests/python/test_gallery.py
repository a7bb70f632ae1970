"""The gallery draws, its SVGs parse, and the README's thumbnails are what it draws now
(scripts/thumbnails redraws them after a change)."""
import io
import json
import pathlib
import sys
import xml.etree.ElementTree as ET

import numpy as np
import pytest
from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "examples"))
import gallery  # noqa: E402


def pixels(png: bytes) -> np.ndarray:
    return np.asarray(Image.open(io.BytesIO(png)).convert("RGBA"), dtype=np.int16)


@pytest.fixture(scope="module")
def thumbs(tmp_path_factory):
    out = tmp_path_factory.mktemp("thumbs")
    gallery.thumbnails(str(out))
    return out


@pytest.mark.parametrize("name", [*gallery.FIGURES, "anim"])
def test_thumbnail_is_current(name, thumbs):
    fresh = pixels((thumbs / f"{name}.png").read_bytes())
    committed = pixels((ROOT / "docs" / "gallery" / f"{name}.png").read_bytes())
    assert fresh.shape == committed.shape, "run scripts/thumbnails"
    diff = np.abs(fresh - committed).max(axis=2)
    # anti-aliasing may move by a level or two; a changed figure moves whole strokes
    assert (diff > 48).mean() < 0.005, f"{name}: run scripts/thumbnails"


def test_figures_write_png_and_svg(tmp_path):
    gallery.main(["gallery.py", str(tmp_path), "lines", "hist"])
    for name in ("gallery_lines", "gallery_hist"):
        png = (tmp_path / f"{name}.png").read_bytes()
        assert png[:8] == b"\x89PNG\r\n\x1a\n"
        root = ET.fromstring((tmp_path / f"{name}.svg").read_text(encoding="utf-8"))
        assert root.tag.endswith("svg")
        texts = "".join(t.text or "" for t in root.iter("{http://www.w3.org/2000/svg}text"))
        assert "order 8" in texts or "Hexbin" in texts


def test_bench_chart_draws_the_harness_results(tmp_path):
    sys.path.insert(0, str(ROOT / "bench"))
    import chart
    rows = [{"name": "fast", "ours_s": 0.01, "peer_s": 0.5, "ratio": 50.0, "target": 5.0,
             "verdict": "ok", "peer": "numpy", "note": ""},
            {"name": "slow", "ours_s": 0.2, "peer_s": 0.1, "ratio": 0.5, "target": 2.0,
             "verdict": "BELOW TARGET", "peer": "Pillow", "note": ""},
            {"name": "failed", "ours_s": 0.0, "peer_s": 0.1, "ratio": float("inf"),
             "target": 1.0, "verdict": "ok", "peer": "scipy", "note": ""}]
    results = tmp_path / "peers.json"
    results.write_text(json.dumps({"load_start": [1.0, 1.0, 1.0], "cpus": 2, "rows": rows}))
    chart.main(["chart.py", str(results), str(tmp_path), "72"])
    img = pixels((tmp_path / "bench.png").read_bytes())
    green = np.all(img[:, :, :3] == chart.FAST[:3], axis=2).sum()
    orange = np.all(img[:, :, :3] == chart.SLOW[:3], axis=2).sum()
    # the 50x bar is long and green, the 0.5x bar short and orange; the infinite row is left out
    assert green > 4 * orange > 0
    svg = (tmp_path / "bench.svg").read_text(encoding="utf-8")
    assert "fast (vs numpy)" in svg and "slow (vs Pillow)" in svg and "failed" not in svg
