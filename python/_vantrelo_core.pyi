"""Type stubs of the _vantrelo_core extension module.

Scene geometry is in points (1/72 inch, x right, y down, origin top-left). Scene colours are
(r, g, b, a) tuples of ints 0 to 255; the colour-science functions take (r, g, b) tuples.
Array arguments accept a 1-D float64 buffer (copied in one block) or any sequence of numbers.
"""
from collections.abc import Iterator, Sequence
from typing import Any, Protocol, TypeAlias

__all__: list[str]

class _FloatArray(Protocol):
    """A 1-D float64 array (NumPy or any buffer) or a sequence of numbers; not a str."""

    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[Any]: ...

_Color: TypeAlias = tuple[int, int, int, int]
_RGB: TypeAlias = tuple[int, int, int]
_ByteLike: TypeAlias = bytes | bytearray | Sequence[int]
# title_h, xlabel_h, ylabel_w, x_tick_h, y_tick_w, cbar_w, cbar_h, y_tick_min_w, right_w
_CellBands: TypeAlias = tuple[float, float, float, float, float, float, float, float, float]

class Scene:
    """A figure's display list in points (y down, origin top-left): nested groups of paths, text,
    images and marker sets, rendered by to_png, to_svg and to_pdf.
    """

    def __init__(self, width: float, height: float) -> None: ...

    def begin_group(
        self,
        a: float,
        b: float,
        c: float,
        d: float,
        e: float,
        f: float,
        clip: tuple[float, float, float, float] | None = None,
        opacity: float = 1.0,
        clip_circle: tuple[float, float, float] | None = None,
    ) -> None:
        """Open a group whose transform maps local (x, y) to (a*x + c*y + e, b*x + d*y + f). clip
        is a rectangle (x, y, w, h) and clip_circle a circle (cx, cy, r), both in local space;
        the circle wins when both are given. Children are composited as one layer at opacity.
        """

    def end_group(self) -> None:
        """Close the innermost open group and attach it to its parent; does nothing when no group
        is open.
        """

    def add_path(
        self,
        points: Sequence[tuple[float, float]],
        stroke_color: _Color | None = None,
        stroke_width: float = 1.0,
        fill_color: _Color | None = None,
        close: bool = False,
        dash: Sequence[float] | None = None,
        cap: str = "butt",
        join: str = "round",
        fill_rule: str = "nonzero",
    ) -> None:
        """Add a polyline or polygon through points, a list of (x, y) pairs. Colours are (r, g, b,
        a) tuples; cap is butt, round or square; join round, miter or bevel; fill_rule nonzero
        or evenodd.
        """

    def add_image(
        self,
        rgba: _ByteLike,
        width: int,
        height: int,
        x: float,
        y: float,
        w: float,
        h: float,
        flip_x: bool = False,
        flip_y: bool = False,
    ) -> None:
        """Add an RGBA8 image (straight alpha, rows top to bottom) stretched over the rectangle (x,
        y, w, h); negative extents are normalised, flips mirror the pixel grid.
        """

    def add_line_xform(
        self,
        xs: _FloatArray,
        ys: _FloatArray,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        stroke_color: _Color,
        stroke_width: float = 1.0,
        dash: Sequence[float] | None = None,
        cap: str = "round",
        join: str = "round",
        simplify: bool = True,
        simplify_threshold: float = 0.1,
        x_scale: str = "linear",
        y_scale: str = "linear",
    ) -> None:
        """Add a stroked polyline through the data points (xs, ys), each mapped to (ax * sx(x) +
        bx, ay * sy(y) + by) with the named axis scales. Non-finite points break the line; long
        runs are simplified to within simplify_threshold points.
        """

    def add_band_xform(
        self,
        seq: _FloatArray,
        lo: _FloatArray,
        hi: _FloatArray,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        fill_color: _Color,
        swap_axes: bool = False,
        x_scale: str = "linear",
        y_scale: str = "linear",
    ) -> None:
        """Add a filled band between the curves (seq, lo) and (seq, hi), mapped like
        add_line_xform; with swap_axes the sequence runs along y. Non-finite points are left
        out.
        """

    def add_colormapped_image(
        self,
        values: _FloatArray,
        width: int,
        height: int,
        vmin: float,
        vmax: float,
        lut: _ByteLike,
        origin_upper: bool,
        x: float,
        y: float,
        w: float,
        h: float,
        norm: str = "linear",
        flip_x: bool = False,
    ) -> None:
        """Add an image colouring a row-major width x height field through a 256-entry RGBA lut
        (1024 bytes) between vmin and vmax under the named norm. NaN values are transparent;
        origin_upper puts data row 0 at the top.
        """

    def add_markers_xform(
        self,
        xs: _FloatArray,
        ys: _FloatArray,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        marker: str,
        diameter: float,
        fill_color: _Color,
        edge_color: _Color | None = None,
        edge_width: float = 1.0,
        x_scale: str = "linear",
        y_scale: str = "linear",
    ) -> None:
        """Add one marker set: the shape named by marker (+ x s D ^ v, anything else a circle),
        diameter points across, at every finite mapped data point.
        """

    def add_markers_xform_colored(
        self,
        xs: _FloatArray,
        ys: _FloatArray,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        marker: str,
        diameter: float,
        colors: Sequence[_Color],
        edge_color: _Color | None = None,
        edge_width: float = 1.0,
        x_scale: str = "linear",
        y_scale: str = "linear",
    ) -> None:
        """Like add_markers_xform, with one (r, g, b, a) fill colour per point."""

    def add_text(
        self,
        x: float,
        y: float,
        text: str,
        size: float,
        color: _Color = (0, 0, 0, 255),
        font: str = "body",
    ) -> None:
        """Shape text at size points with per-character font fallback and add it with its baseline
        origin at (x, y). font is 'body', 'body-bold', 'body-italic', 'body-bolditalic' or
        'math'.
        """

    def measure_text(self, text: str, size: float, font: str = "body") -> float:
        """Advance width in points of text shaped in the selected face alone (no fallback)."""

    def add_math(
        self,
        x: float,
        y: float,
        text: str,
        size: float,
        color: _Color = (0, 0, 0, 255),
        font: str = "body",
    ) -> None:
        """Typeset a label whose $...$ spans are TeX-like math and add it with the left end of its
        baseline at (x, y). Plain text is shaped with font fallback in the body face font selects.
        """

    def measure_math(
        self, text: str, size: float, font: str = "body"
    ) -> tuple[float, float, float]:
        """(width, ascent, depth) in points of the label as add_math would set it; ascent is
        measured upwards and depth downwards from the baseline.
        """

    def math_unknown_commands(self, text: str, size: float, font: str = "body") -> list[str]:
        """Names of the commands in the label's math the engine does not know (typeset as their
        own names), in order, repeats kept.
        """

    def font_vmetrics(self, size: float, font: str = "body") -> tuple[float, float, float]:
        """(ascent, descent, line_gap) of the selected face at size points; descent is positive
        below the baseline.
        """

    def text_decorations(
        self,
        size: float,
        font: str = "body",
    ) -> tuple[float, float, float, float]:
        """(underline_offset, underline_thickness, strikeout_offset, strikeout_thickness) in
        points; offsets are measured downwards from the baseline.
        """

    def missing_glyphs(self, text: str, font: str = "body") -> list[str]:
        """Characters of text that neither the selected face nor any fallback face can draw, each
        once, in order of first appearance.
        """

    def to_png(self, dpi: float = 200.0, transparent: bool = False) -> bytes:
        """Render the scene at dpi (non-finite or non-positive: 72) and return 8-bit RGBA PNG
        bytes. With transparent the page is left clear instead of white.
        """

    def to_pdf(
        self,
        tagged: bool = False,
        title: str | None = None,
        alt: str | None = None,
        dpi: float = 200.0,
    ) -> bytes:
        """Render to PDF bytes (real, embedded/subsetted, editable text). With tagged, emit a
        tagged, accessible PDF whose content is one `Figure` structure element carrying the alt
        text (default "figure"), plus document metadata: the title, language "en" and producer
        "vantrelo". title and alt are ignored when untagged. dpi sets the resolution of any
        embedded raster image.
        """

    def to_svg(self, dpi: float = ...) -> str:
        """Render to an SVG document string (real `<text>` elements). dpi (default 200.0) sets the
        resolution of any embedded raster image; the page itself is resolution-independent, one
        user unit per point.
        """


class Rect:
    """An axis-aligned rectangle `(x, y, w, h)` returned by [`solve_layout`]."""

    @property
    def x(self) -> float:
        """left edge"""

    @property
    def y(self) -> float:
        """top edge"""

    @property
    def w(self) -> float:
        """width"""

    @property
    def h(self) -> float:
        """height"""

    @property
    def x1(self) -> float:
        """right edge, x + w"""

    @property
    def y1(self) -> float:
        """bottom edge, y + h"""


class AxesLayout:
    """Computed rectangles for one axes."""

    @property
    def cell(self) -> Rect:
        """the grid block"""

    @property
    def plot(self) -> Rect:
        """the data area"""

    @property
    def title(self) -> Rect:
        """title band"""

    @property
    def xlabel(self) -> Rect:
        """x-label band"""

    @property
    def ylabel(self) -> Rect:
        """y-label band"""

    @property
    def x_tick(self) -> Rect:
        """x-tick-label band"""

    @property
    def y_tick(self) -> Rect:
        """y-tick-label band"""

    @property
    def cbar(self) -> Rect:
        """colorbar"""


class Layout:
    """The full solved figure layout."""

    @property
    def axes(self) -> list[AxesLayout]:
        """one AxesLayout per axes, in solving order"""

    @property
    def suptitle(self) -> Rect:
        """the figure title band"""

    @property
    def legend(self) -> Rect:
        """the legend column"""


def nice_ticks(vmin: float, vmax: float, max_ticks: int = 7) -> list[tuple[float, str]]:
    """Nice tick positions for the interval between vmin and vmax (in either order) and their
    labels, as a list of (value, label) pairs in ascending order. Steps are 1, 2, 2.5 or 5 times
    a power of ten, at most max(max_ticks, 2) ticks; labels are fixed-point with one decimal
    count for all ticks and never use an exponent.
    """


def cube_screen_bbox(elev: float, azim: float) -> tuple[float, float, float, float]:
    """(min_x, max_x, min_y, max_y): screen box of the unit cube centred on the origin, seen by the
    orthographic camera at elevation elev and azimuth azim (degrees).
    """


def project3d(
    xs: _FloatArray,
    ys: _FloatArray,
    zs: _FloatArray,
    elev: float,
    azim: float,
    xmin: float,
    xspan: float,
    ymin: float,
    yspan: float,
    zmin: float,
    zspan: float,
    ccx: float,
    ccy: float,
    scx: float,
    scy: float,
    scale: float,
) -> tuple[list[float], list[float], list[float]]:
    """(device_x, device_y, depth): vertices normalised into the unit cube by (min, span) per axis,
    projected through the camera, mapped so that screen point (scx, scy) lands on (ccx, ccy) at
    scale, y downwards. Larger depth is nearer the viewer.
    """


def solve_layout(
    width: float,
    height: float,
    nrows: int,
    ncols: int,
    cells: Sequence[_CellBands],
    outer_margin: float = 5.0,
    hspace: float = 0.0,
    wspace: float = 0.0,
    suptitle_h: float = 0.0,
    legend_w: float = 0.0,
    spans: Sequence[tuple[int, int, int, int]] | None = None,
    width_ratios: Sequence[float] | None = None,
    height_ratios: Sequence[float] | None = None,
) -> Layout:
    """Place every axes of an nrows x ncols grid figure with its title, label, tick-label and
    colorbar bands, plus the suptitle band and the legend column. cells holds one 9-tuple of
    band sizes per axes (title_h, xlabel_h, ylabel_w, x_tick_h, y_tick_w, cbar_w, cbar_h,
    y_tick_min_w, right_w); spans, when given, lists (row, col, rowspan, colspan) blocks, one
    axes each. Lengths are points, y down. Returns a Layout.
    """


def data_range(values: _FloatArray) -> tuple[float, float] | None:
    """(min, max) over the finite values, or None when there are none."""


def positive_range(values: _FloatArray) -> tuple[float, float] | None:
    """(min, max) over the finite values greater than 0, or None when there are none."""


def paired_range(
    xs: _FloatArray,
    ys: _FloatArray,
) -> tuple[tuple[float, float], tuple[float, float]] | None:
    """((xmin, xmax), (ymin, ymax)) over the vertices whose two coordinates are both finite, or
    None when there are none.
    """


def offset_range(
    values: _FloatArray,
    offsets: _FloatArray,
    two_sided: bool = True,
) -> tuple[float, float] | None:
    """(min, max) over the finite values[i] + offsets[i] and, when two_sided, values[i] -
    offsets[i]; None when no candidate is finite.
    """


def histogram(
    values: _FloatArray,
    bins: int,
    range: tuple[float, float] | None = None,
    density: bool = False,
) -> tuple[list[float], list[float]]:
    """(edges, counts) of max(bins, 1) equal bins over range (lo, hi), or over the finite extent of
    values. Bins are half-open except the last, which is closed; with density the counts are
    scaled to integrate to 1.
    """


def map_colors(
    values: _FloatArray,
    lut: _ByteLike,
    vmin: float,
    vmax: float,
    norm: str,
) -> list[_Color]:
    """Map each value through the 256-entry RGBA lut (1024 bytes) after the norm (linear, log,
    symlog, symlog:<t>, logit) between vmin and vmax. Returns one (r, g, b, a) tuple per value;
    values that are not finite after the norm give (0, 0, 0, 0).
    """


def scenes_to_gif(
    scenes: Sequence[Scene],
    scale: float,
    delay_cs: int,
    infinite: bool = True,
) -> bytes:
    """Encode a sequence of equally-sized [`Scene`]s as an animated GIF."""


def scenes_to_apng(
    scenes: Sequence[Scene],
    dpi: float,
    delay_num: int,
    delay_den: int,
    infinite: bool = True,
) -> bytes:
    """Encode a sequence of equally-sized [`Scene`]s as an animated PNG."""


def set_sans_serif(families: Sequence[str]) -> None:
    """Set the preferred body families, tried in order (an empty list restores the default Arial,
    Helvetica, Liberation Sans). Drops every resolved body face.
    """


def get_sans_serif() -> list[str]:
    """The preferred body families, or the default list when none was set."""


def set_mathtext_fontset(name: str) -> None:
    """Choose the math font set: 'sans' (Fira Math) or 'stix' (STIX Two Math)."""


def get_mathtext_fontset() -> str:
    """The active math font set, 'sans' or 'stix'."""


def resolved_font_name() -> str:
    """Family name of the regular body face: the first preferred family installed, else Liberation
    Sans.
    """


def resolved_font_variants() -> list[tuple[str, str]]:
    """(selector, PostScript name) of the body face each of 'body', 'body-bold', 'body-italic' and
    'body-bolditalic' resolves to.
    """


def body_font_bytes() -> bytes:
    """The complete font file of the regular body face."""


def contour_lines(
    values: _FloatArray,
    w: int,
    h: int,
    levels: _FloatArray,
) -> list[tuple[int, bool, list[tuple[float, float]]]]:
    """Iso-lines of the row-major w x h field at each level, as a list of (level index, closed,
    points) with points (x, y) in grid units (x the column, y the row). A closed line lists each
    vertex once.
    """


def contourf_image(
    values: _FloatArray,
    w: int,
    h: int,
    edges: _FloatArray,
    band_lut: _ByteLike,
    upsample: int,
) -> tuple[bytes, int, int]:
    """(rgba, width, height): filled-contour image of the bilinearly interpolated w x h field,
    upsampled by max(upsample, 1), data row 0 at the bottom. band_lut holds 4 RGBA bytes per
    band between consecutive edges; pixels outside the edges or beside a non-finite value stay
    transparent.
    """


def hist2d(
    xs: _FloatArray,
    ys: _FloatArray,
    nx: int,
    ny: int,
    xlo: float,
    xhi: float,
    ylo: float,
    yhi: float,
) -> list[float]:
    """Flat list of nx * ny counts of the finite points inside the bounds, index iy * nx + ix."""


def gaussian_kde(samples: Sequence[float], grid: Sequence[float], bandwidth: float) -> list[float]:
    """Gaussian kernel density of samples at each grid point. A bandwidth <= 0 selects Scott's
    rule. Results are the same bytes on every run and at every thread count on one machine;
    between processors with and without fused multiply-add (x86-64-v3 and later against older
    ones, or another architecture) values may differ in the last bit.
    """


def hexbin(
    xs: _FloatArray,
    ys: _FloatArray,
    gridsize: int,
    xlo: float,
    xhi: float,
    ylo: float,
    yhi: float,
) -> tuple[list[tuple[float, float, float]], float, float]:
    """(cells, sx, sy): counts on two offset lattices whose union forms the hexagon centres; cells
    is a list of (x, y, count), lattice 1 ((nx+1) x (ny+1)) then lattice 2 (nx x ny), and sx, sy
    are the lattice spacings.
    """


def colormap_table(name: str) -> list[_RGB] | None:
    """The 256 (r, g, b) entries of a built-in colormap; a trailing "_r" reverses it. None for an
    unknown name.
    """


def colormap_table_from_stops(stops: Sequence[tuple[float, _RGB]], space: str) -> list[_RGB]:
    """A 256-entry table interpolated between (position, (r, g, b)) stops in the space oklab
    (default), lab, linear or srgb. Stops are sorted by position; equal positions make a hard
    edge.
    """


def categorical_palette(name: str) -> list[_RGB] | None:
    """The (r, g, b) colours of a built-in categorical palette, or None for an unknown name."""


def list_colormaps(category: str | None = None) -> list[str]:
    """Names of the built-in colormaps in registry order, or of one category: perceptually_uniform,
    sequential, diverging, cyclic, miscellaneous.
    """


def list_palettes() -> list[str]:
    """Names of the 25 built-in categorical palettes."""


def colormap_rgba_lut(table: Sequence[_RGB], alpha: float) -> bytes:
    """The 1024-byte RGBA lookup table of a 256-entry (r, g, b) table with one alpha in [0, 1]."""


def srgb_to_oklab(rgb: _RGB) -> tuple[float, float, float]:
    """Oklab (L, a, b) of an (r, g, b) byte colour; L in [0, 1]."""


def oklab_to_srgb(lab: tuple[float, float, float]) -> _RGB:
    """Byte colour of an Oklab (L, a, b) triple, clipped per channel."""


def srgb_to_oklch(rgb: _RGB) -> tuple[float, float, float]:
    """Oklch (L, chroma, hue in degrees) of an (r, g, b) byte colour."""


def oklch_to_srgb(lch: tuple[float, float, float]) -> _RGB:
    """Byte colour of an Oklch (L, chroma, hue in degrees) triple; negative chroma means grey."""


def srgb_to_lab(rgb: _RGB) -> tuple[float, float, float]:
    """CIELAB (L*, a*, b*) under D65 of an (r, g, b) byte colour."""


def lab_to_srgb(lab: tuple[float, float, float]) -> _RGB:
    """Byte colour of a CIELAB (L*, a*, b*) triple, clipped per channel."""


def srgb_to_xyz(rgb: _RGB) -> tuple[float, float, float]:
    """CIE XYZ (Y of white = 1, D65) of an (r, g, b) byte colour."""


def xyz_to_srgb(xyz: tuple[float, float, float]) -> _RGB:
    """Byte colour of a CIE XYZ triple (Y of white = 1), clipped per channel."""


def srgb_to_linear(rgb: _RGB) -> tuple[float, float, float]:
    """Linear-light sRGB of an (r, g, b) byte colour, each channel in [0, 1]."""


def linear_to_srgb(rgb: tuple[float, float, float]) -> _RGB:
    """Byte colour of linear-light sRGB channels; NaN gives 0, out of range is clipped."""


def srgb_to_cam16ucs(rgb: _RGB) -> tuple[float, float, float]:
    """CAM16-UCS (J', M', hue in degrees) of an (r, g, b) byte colour under fixed viewing
    conditions (D65, 40 cd/m2, background 20, average surround).
    """


def cam16ucs_to_srgb(ucs: tuple[float, float, float]) -> _RGB:
    """Byte colour of a CAM16-UCS (J', M', hue in degrees) triple, clipped per channel."""


def cam16ucs_distance(a: _RGB, b: _RGB) -> float:
    """Euclidean distance between two (r, g, b) byte colours in CAM16-UCS."""


def simulate_cvd(rgb: _RGB, kind: str) -> _RGB:
    """How an (r, g, b) byte colour looks under protanopia, deuteranopia or tritanopia."""


def cvd_safety_ratio(table: Sequence[_RGB], kind: str) -> float:
    """Worst-case distinguishability of a colour table under a colour-vision deficiency: the
    smallest CAM16-UCS distance among at most 16 samples after simulation over the same before,
    in [0, 1]; NaN for fewer than two colours.
    """


def perceptual_uniformity(table: Sequence[_RGB]) -> float:
    """Roughness of a colour table: the coefficient of variation of its CAM16-UCS step sizes (0.0
    means even steps).
    """
