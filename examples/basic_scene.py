"""Builds a small scene with groups, clips and paths (rendered once PNG output exists)."""
import sys

import _vantrelo_core as vt


def build() -> vt.Scene:
    s = vt.Scene(400, 300)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(20, 20, 360, 260))
    s.add_path([(20, 280), (120, 60), (220, 200), (380, 40)],
               stroke_color=(31, 119, 180, 255), stroke_width=2.0)
    s.end_group()
    return s


if __name__ == "__main__":
    scene = build()
    out = sys.argv[1] if len(sys.argv) > 1 else "out"
    if hasattr(scene, "to_png"):
        with open(f"{out}/basic_scene.png", "wb") as f:
            f.write(scene.to_png())
