"""PDF output: every gallery scene that builds a whole page, written as a PDF beside its PNG, and
the SVG example once more as a tagged, accessible document with a title and alternative text."""
import importlib
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))

GALLERY = ["basic_scene", "data", "kernels", "raster_page", "svg", "text"]

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "out"
    for name in GALLERY:
        scene = importlib.import_module(name).build()
        with open(f"{out}/{name}.pdf", "wb") as f:
            f.write(scene.to_pdf(dpi=150))
    with open(f"{out}/svg_tagged.pdf", "wb") as f:
        f.write(importlib.import_module("svg").build().to_pdf(
            tagged=True, title="Damped oscillation",
            alt="A damped cosine with its envelope band, coloured markers and a colour-mapped "
                "field beside it."))
