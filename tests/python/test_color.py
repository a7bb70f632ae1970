"""Colour spaces, colormaps and palettes, stop tables, LUTs, map_colors, CVD and quality scores.

Reference values come from published sources (Bruce Lindbloom's and Björn Ottosson's reference
conversions, the CSS Color 4 examples, the telling entries of the colormap registry) or from
matplotlib as an oracle, never from the formulas under test.
"""
import math

import numpy as np
import pytest

import _vantrelo_core as vt

NAN = float("nan")


def hexes(colours):
    return [f"{r:02x}{g:02x}{b:02x}" for r, g, b in colours]


# ---------------------------------------------------------------------------------------------
# Colour spaces

def test_reference_values():
    assert vt.srgb_to_xyz((255, 255, 255)) == (0.95047, 1.0, 1.08883)
    L, a, b = vt.srgb_to_lab((255, 255, 255))
    assert L == 100.0 and abs(a) < 2e-5 and abs(b) < 2e-5
    assert vt.srgb_to_lab((255, 0, 0)) == pytest.approx((53.2408, 80.0925, 67.2032), abs=1e-4)
    assert vt.srgb_to_lab((0, 0, 255))[2] == pytest.approx(-107.86, abs=0.01)
    assert vt.lab_to_srgb((150.0, 0.0, 0.0)) == (255, 255, 255)
    assert vt.srgb_to_oklab((0, 0, 0)) == (0.0, 0.0, 0.0)
    assert vt.srgb_to_oklab((255, 0, 0)) == pytest.approx((0.62796, 0.22486, 0.12585), abs=1e-5)
    L, c, h = vt.srgb_to_oklch((255, 0, 0))
    assert c == pytest.approx(0.25768, abs=1e-5) and h == pytest.approx(29.234, abs=1e-3)
    assert vt.srgb_to_linear((255, 0, 128)) == pytest.approx((1.0, 0.0, 0.2158605), abs=1e-7)


def test_cam16ucs_black_white_and_degenerate_inverse():
    assert vt.srgb_to_cam16ucs((0, 0, 0))[:2] == (0.0, 0.0)
    J, M, h = vt.srgb_to_cam16ucs((255, 255, 255))
    assert 100.0 - 1e-9 <= J <= 100.0 and M < 3.0
    for ucs in [(0.0, 50.0, 120.0), (-5.0, 10.0, 0.0), (0.0, 0.0, 0.0), (NAN, 1.0, 1.0)]:
        assert vt.cam16ucs_to_srgb(ucs) == (0, 0, 0)

# An independent transcription of the published CAM16 forward model (with the +0.1 response
# offsets and the -0.305 term), checked against the published worked example first.
M16 = np.array([[0.401288, 0.650173, -0.051461], [-0.250268, 1.204414, 0.045854],
                [-0.002079, 0.048952, 0.953127]])


def cam16_reference(xyz, xyz_w, L_A, Y_b, c=0.69, F=1.0, N_c=1.0):
    """CAM16 forward model as published (Li et al. 2017), with the +0.1 offsets and -0.305 term."""
    xyz, xyz_w = np.asarray(xyz, float), np.asarray(xyz_w, float)
    Y_w = xyz_w[1]
    k = 1 / (5 * L_A + 1)
    F_L = 0.2 * k**4 * 5 * L_A + 0.1 * (1 - k**4) ** 2 * (5 * L_A) ** (1 / 3)
    n = Y_b / Y_w
    z = 1.48 + math.sqrt(n)
    N_bb = N_cb = 0.725 * n ** -0.2
    D = min(max(F * (1 - (1 / 3.6) * math.exp((-L_A - 42) / 92)), 0), 1)
    RGB_w = M16 @ xyz_w
    D_RGB = D * Y_w / RGB_w + 1 - D

    def post(rgb):
        q = (F_L * np.abs(rgb) / 100) ** 0.42
        return np.sign(rgb) * 400 * q / (q + 27.13) + 0.1

    Ra_w = post(D_RGB * RGB_w)
    A_w = (2 * Ra_w[0] + Ra_w[1] + 0.05 * Ra_w[2] - 0.305) * N_bb
    Ra = post(D_RGB * (M16 @ xyz))
    a = Ra[0] - 12 * Ra[1] / 11 + Ra[2] / 11
    b = (Ra[0] + Ra[1] - 2 * Ra[2]) / 9
    h = math.degrees(math.atan2(b, a)) % 360
    A = (2 * Ra[0] + Ra[1] + 0.05 * Ra[2] - 0.305) * N_bb
    J = 100 * (A / A_w) ** (c * z)
    e_t = 0.25 * (math.cos(math.radians(h) + 2) + 3.8)
    t = (50000 / 13 * N_c * N_cb * e_t * math.hypot(a, b)) / (Ra[0] + Ra[1] + 21 / 20 * Ra[2])
    C = t ** 0.9 * math.sqrt(J / 100) * (1.64 - 0.29 ** n) ** 0.73
    M = C * F_L ** 0.25
    return J, C, h, M



def srgb_xyz100(rgb):
    def dec(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    m = np.array([[0.4124564, 0.3575761, 0.1804375], [0.2126729, 0.7151522, 0.072175],
                  [0.0193339, 0.119192, 0.9503041]])
    return np.clip(m @ [dec(v) for v in rgb], 0, [0.95047, 1, 1.08883]) * 100


def test_cam16_reference_model_matches_published_example():
    J, C, h, M = cam16_reference([19.01, 20.00, 21.78], [95.05, 100.00, 108.88], 318.31, 20.0)
    assert (J, C, h, M) == pytest.approx((41.73120791, 0.10335574, 217.06795977, 0.10743677))


@pytest.mark.parametrize("rgb", [(255, 0, 0), (0, 255, 0), (0, 0, 255), (12, 200, 7),
                                 (128, 64, 200), (250, 250, 10), (1, 0, 0)])
def test_srgb_to_cam16ucs_matches_reference_model(rgb):
    J, C, h, M = cam16_reference(srgb_xyz100(rgb), [95.047, 100, 108.883], 40.0, 20.0)
    want = (1.7 * J / (1 + 0.007 * J), math.log(1 + 0.0228 * M) / 0.0228, h)
    assert vt.srgb_to_cam16ucs(rgb) == pytest.approx(want, rel=1e-9, abs=1e-9)


def test_grey_hue_is_rounding_residue_and_negative_chroma_is_grey():
    L, c, h = vt.srgb_to_oklch((128, 128, 128))
    assert c < 1e-6 and 0.0 <= h < 360.0
    grey = vt.oklch_to_srgb((0.7, 0.0, 30.0))
    assert vt.oklch_to_srgb((0.7, -0.1, 30.0)) == grey
    assert vt.oklch_to_srgb((0.7, NAN, 30.0)) == grey
    assert grey[0] == grey[1] == grey[2]


@pytest.mark.parametrize("linear, want", [
    ((NAN, 2.0, -1.0), (0, 255, 0)),
    ((math.inf, -math.inf, 0.0031308), (255, 0, 10)),   # 12.92 * 0.0031308 * 255 = 10.3
    ((0.5, 0.2158605, 1.0), (188, 128, 255)),  # 187.52 and 128.0 by hand
])
def test_linear_to_srgb_clips_after_transfer(linear, want):
    assert vt.linear_to_srgb(linear) == want


SPACES = [
    (vt.srgb_to_linear, vt.linear_to_srgb),
    (vt.srgb_to_xyz, vt.xyz_to_srgb),
    (vt.srgb_to_lab, vt.lab_to_srgb),
    (vt.srgb_to_oklab, vt.oklab_to_srgb),
    (vt.srgb_to_oklch, vt.oklch_to_srgb),
    (vt.srgb_to_cam16ucs, vt.cam16ucs_to_srgb),
]


@pytest.mark.parametrize("fwd, back", SPACES, ids=[f.__name__ for f, _ in SPACES])
def test_byte_round_trip(fwd, back):
    levels = range(0, 256, 17)
    bad = [(r, g, b) for r in levels for g in levels for b in levels
           if back(fwd((r, g, b))) != (r, g, b)]
    assert bad == []


@pytest.mark.parametrize("fn, arg, exc, text", [
    (vt.srgb_to_lab, [255, 0, 0], TypeError, "argument 'rgb': 'list' object is not an instance of 'tuple'"),
    (vt.srgb_to_lab, (255, 0), ValueError, "expected tuple of length 3, but got tuple of length 2"),
    (vt.srgb_to_lab, (256, 0, 0), OverflowError, "out of range integral type conversion attempted"),
    (vt.srgb_to_lab, (1.5, 0, 0), TypeError, "argument 'rgb'"),
    (vt.lab_to_srgb, (50, "a", 0), TypeError, "argument 'lab'"),
    (vt.cam16ucs_to_srgb, None, TypeError, "argument 'ucs': 'None' is not an instance of 'tuple'"),
])
def test_conversion_argument_errors(fn, arg, exc, text):
    with pytest.raises(exc) as info:
        fn(arg)
    assert str(info.value).startswith(text) or text in str(info.value)


def test_float_triples_accept_ints_and_keywords():
    assert vt.lab_to_srgb(lab=(100, 0, 0)) == (255, 255, 255)
    assert vt.xyz_to_srgb(xyz=(0, 0, 0)) == (0, 0, 0)


# ---------------------------------------------------------------------------------------------
# Registry

TELLING = {
    "viridis": "440154 3b528b 21918c 5ec962 fde725",
    "gray": "000000 404040 808080 c0c0c0 ffffff",
    "Greys": "ffffff d9d9d9 959595 515151 000000",
    "Blues": "f7fbff c6dbef 6aaed6 2070b4 08306b",
    "jet": "000080 0080ff 7dff7a ff9400 800000",
    "turbo": "30123b 28bceb a4fc3c fb7e21 7a0403",
    "coolwarm": "3b4cc0 8db0fe dddcdc f4987a b40426",
    "twilight": "e2d9e2 6275ba 301437 b35953 e2d9e2",
}


@pytest.mark.parametrize("name", TELLING)
def test_telling_entries(name):
    table = vt.colormap_table(name)
    assert len(table) == 256
    assert " ".join(hexes(table[i] for i in (0, 64, 128, 192, 255))) == TELLING[name]


def test_reversal_and_unknown_names():
    v = vt.colormap_table("viridis")
    assert v[0] == (68, 1, 84) and v[255] == (253, 231, 37)
    assert vt.colormap_table("viridis_r") == v[::-1]
    for name in ["viridis_r_r", "Viridis", "nope", "_r", "", "viridis\0"]:
        assert vt.colormap_table(name) is None, name
    assert vt.colormap_table("gray") == [(i, i, i) for i in range(256)]


def test_aliases_share_tables():
    for group in [("Greys", "Grays", "grays"), ("gray", "grey"), ("gist_gray", "gist_grey"),
                  ("gist_yarg", "gist_yerg")]:
        tables = [vt.colormap_table(n) for n in group]
        assert all(t == tables[0] for t in tables), group


def test_list_colormaps_and_categories():
    names = vt.list_colormaps()
    assert len(names) == 127 == len(set(names))
    assert names == sorted(names, key=lambda s: s.encode())
    assert vt.list_colormaps(None) == names
    counts = {c: len(vt.list_colormaps(c)) for c in
              ["perceptually_uniform", "sequential", "diverging", "cyclic", "miscellaneous"]}
    assert counts == {"perceptually_uniform": 5, "sequential": 69, "diverging": 27, "cyclic": 6,
                      "miscellaneous": 20}
    assert vt.list_colormaps("cyclic") == ["cet_colorwheel", "cet_isolum", "cmo_phase", "hsv",
                                           "twilight", "twilight_shifted"]
    assert vt.list_colormaps("perceptually_uniform") == ["cividis", "inferno", "magma", "plasma",
                                                         "viridis"]
    assert vt.list_colormaps("Cyclic") == [] and vt.list_colormaps("") == []
    with pytest.raises(TypeError, match="argument 'category'"):
        vt.list_colormaps(1)
    # Every name reverses with exactly one suffix.
    for n in names:
        assert vt.colormap_table(n + "_r") == vt.colormap_table(n)[::-1]


def test_tables_match_matplotlib():
    matplotlib = pytest.importorskip("matplotlib")
    checked = 0
    for name in vt.list_colormaps():
        if name not in matplotlib.colormaps:
            continue
        cmap = matplotlib.colormaps[name]
        want = np.rint(cmap(np.arange(256) / 255.0)[:, :3] * 255).astype(int)
        got = np.array(vt.colormap_table(name))
        assert np.abs(got - want).max() <= 1, name
        checked += 1
    assert checked >= 70


PALETTES = ["Accent", "Dark2", "Paired", "Pastel1", "Pastel2", "Set1", "Set2", "Set3",
            "cet_glasbey", "cet_glasbey_cool", "cet_glasbey_dark", "cet_glasbey_hv",
            "cet_glasbey_light", "cet_glasbey_warm", "okabe_ito", "sns_bright", "sns_colorblind",
            "sns_dark", "sns_deep", "sns_muted", "sns_pastel", "tab10", "tab20", "tab20b", "tab20c"]


def test_palettes():
    assert vt.list_palettes() == PALETTES
    tab10 = vt.categorical_palette("tab10")
    assert len(tab10) == 10 and tab10[0] == (31, 119, 180)
    assert hexes(vt.categorical_palette("okabe_ito")) == \
        "000000 e69f00 56b4e9 009e73 f0e442 0072b2 d55e00 cc79a7".split()
    for name in ["tab10_r", "TAB10", "viridis", ""]:
        assert vt.categorical_palette(name) is None, name
    firsts = {"cet_glasbey": "d60000 8c3bff 018700 00acc6",
              "cet_glasbey_cool": "0c69ff 08954d 00cae4 49ff90",
              "cet_glasbey_dark": "d60000 8c3bff 018700 00acc6",
              "cet_glasbey_hv": "2fa1da fb4f2f e4ae38 6d904f",
              "cet_glasbey_light": "d60000 018700 b500ff 05acc6",
              "cet_glasbey_warm": "d60000 ff62f7 ac9c00 740070"}
    for name, first in firsts.items():
        p = vt.categorical_palette(name)
        assert len(p) == 256 and " ".join(hexes(p[:4])) == first, name
    for name in PALETTES:
        assert 8 <= len(vt.categorical_palette(name)) <= 256


def test_qualitative_palettes_match_matplotlib():
    matplotlib = pytest.importorskip("matplotlib")
    for name in ["Accent", "Dark2", "Paired", "Pastel1", "Pastel2", "Set1", "Set2", "Set3",
                 "tab10", "tab20", "tab20b", "tab20c"]:
        want = [tuple(int(round(c * 255)) for c in rgb) for rgb in
                matplotlib.colormaps[name].colors]
        assert vt.categorical_palette(name) == want, name


# ---------------------------------------------------------------------------------------------
# Tables from stops

BLACK, WHITE, RED, BLUE = (0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 0, 255)
INTERP_SPACES = ["oklab", "lab", "linear", "srgb", "no-such-space"]


@pytest.mark.parametrize("space", INTERP_SPACES)
def test_stops_single_and_black_white(space):
    c = (10, 200, 30)
    assert vt.colormap_table_from_stops([(0.3, c)], space) == [c] * 256
    assert vt.colormap_table_from_stops([(NAN, c)], space) == [c] * 256
    bw = vt.colormap_table_from_stops([(0.0, BLACK), (1.0, WHITE)], space)
    assert bw[0] == BLACK and bw[255] == WHITE
    assert all(r == g == b for r, g, b in bw)
    assert all(bw[i][0] <= bw[i + 1][0] for i in range(255))
    desc = vt.colormap_table_from_stops([(1.0, WHITE), (0.6, RED), (0.0, BLACK)], space)
    asc = vt.colormap_table_from_stops([(0.0, BLACK), (0.6, RED), (1.0, WHITE)], space)
    assert desc == asc


def test_stops_srgb_and_linear_midpoints():
    srgb = vt.colormap_table_from_stops([(0.0, BLACK), (1.0, WHITE)], "srgb")
    assert srgb == [(i, i, i) for i in range(256)]
    lin = vt.colormap_table_from_stops([(0.0, BLACK), (1.0, WHITE)], "linear")
    assert lin[128][0] > 128
    # Oklab default for unknown names.
    assert vt.colormap_table_from_stops([(0, RED), (1, BLUE)], "OKLAB") == \
        vt.colormap_table_from_stops([(0, RED), (1, BLUE)], "oklab")


def test_stops_hard_edge_and_total_order():
    edge = vt.colormap_table_from_stops([(0.0, RED), (0.5, RED), (0.5, BLUE), (1.0, BLUE)], "srgb")
    assert edge[127] == RED and edge[128] == BLUE
    # -0.0 sorts before +0.0, so entry 0 takes the colour at -0.0 whatever the input order.
    t = vt.colormap_table_from_stops([(0.0, WHITE), (-0.0, BLACK)], "srgb")
    assert t[0] == BLACK and t[1] == WHITE
    # Ends are held beyond the first and last stop.
    t = vt.colormap_table_from_stops([(0.25, RED), (0.75, BLUE)], "srgb")
    assert t[:64] == [RED] * 64 and t[192:] == [BLUE] * 64


def test_stops_many_in_srgb_match_plain_interpolation():
    rng = np.random.default_rng(5)
    stops = [(float(p), tuple(int(c) for c in rgb)) for p, rgb in
             zip(rng.choice(np.linspace(-0.1, 1.1, 60), 200), rng.integers(0, 256, (200, 3)))]
    s = sorted(stops, key=lambda x: x[0])
    want = []
    for i in range(256):
        t = i / 255
        if t <= s[0][0]:
            want.append(s[0][1])
            continue
        if t >= s[-1][0]:
            want.append(s[-1][1])
            continue
        k = next(k for k in range(len(s) - 1) if s[k + 1][0] >= t)
        (p0, c0), (p1, c1) = s[k], s[k + 1]
        f = 0.0 if p1 <= p0 else (t - p0) / (p1 - p0)
        want.append(tuple(math.floor(min(max(a / 255 + f * (b / 255 - a / 255), 0), 1) * 255 + 0.5)
                          for a, b in zip(c0, c1)))
    assert vt.colormap_table_from_stops(stops, "srgb") == want


@pytest.mark.parametrize("stops, exc, text", [
    ([], ValueError, "table_from_stops needs at least one stop"),
    ("ab", TypeError, "argument 'stops'"),
    ([(0.0, [0, 0, 0])], TypeError, "argument 'stops'"),
    ([(0.0, (0, 0, 0), 1)], ValueError, "expected tuple of length 2, but got tuple of length 3"),
    ([("x", (0, 0, 0))], TypeError, "argument 'stops'"),
])
def test_stops_errors(stops, exc, text):
    with pytest.raises(exc, match=text):
        vt.colormap_table_from_stops(stops, "oklab")


# ---------------------------------------------------------------------------------------------
# RGBA LUT and map_colors

@pytest.mark.parametrize("alpha, byte", [(0.5, 128), (2.0, 255), (1.0, 255), (0.0, 0),
                                          (-1.0, 0), (NAN, 0), (0.2, 51)])
def test_lut_alpha_rounding(alpha, byte):
    table = vt.colormap_table("viridis")
    lut = vt.colormap_rgba_lut(table, alpha)
    assert isinstance(lut, bytes) and len(lut) == 1024
    assert lut[3::4] == bytes([byte]) * 256
    assert lut[:3] == bytes(table[0]) and lut[1020:1023] == bytes(table[255])


@pytest.mark.parametrize("n", [0, 255, 257])
def test_lut_needs_256_entries(n):
    with pytest.raises(ValueError, match="^colormap_rgba_lut needs exactly 256 entries$"):
        vt.colormap_rgba_lut([(0, 0, 0)] * n, 1.0)


def lut_of(name, alpha=1.0):
    return vt.colormap_rgba_lut(vt.colormap_table(name), alpha)


def test_map_colors_linear():
    lut = lut_of("viridis")
    first, last = (68, 1, 84, 255), (253, 231, 37, 255)
    assert vt.map_colors([NAN, 0.0, 1.0], lut, 0.0, 1.0, "linear") == \
        [(0, 0, 0, 0), first, last]
    # Clamped outside the range; infinities are transparent; unknown norms are linear.
    assert vt.map_colors([-5.0, 7.0, math.inf, -math.inf], lut, 0.0, 1.0, "bogus") == \
        [first, last, (0, 0, 0, 0), (0, 0, 0, 0)]
    # Index round(t * 255) half away from zero: t = 0.5 -> 127.5 -> 128.
    assert vt.map_colors([0.5], lut, 0.0, 1.0, "linear") == [tuple(lut[512:516])]
    assert vt.map_colors([], lut, 0.0, 1.0, "linear") == []


def test_map_colors_log_norm_with_nonpositive_vmin():
    lut = lut_of("viridis")
    out = vt.map_colors([0.001, 1.0, 1e6, 0.0, -3.0], lut, 0.0, 10.0, "log")
    assert out == [(68, 1, 84, 255)] * 3 + [(0, 0, 0, 0)] * 2
    out = vt.map_colors([1.0, 10.0, 100.0], lut, 1.0, 100.0, "log")
    assert out == [tuple(lut[0:4]), tuple(lut[512:516]), tuple(lut[1020:1024])]


def test_map_colors_inputs():
    lut = lut_of("gray", 0.5)
    values = np.linspace(0.0, 1.0, 1001)
    want = [(i, i, i, 128) for i in np.floor(values * 255 + 0.5).astype(int)]
    assert vt.map_colors(values, lut, 0.0, 1.0, "linear") == want
    assert vt.map_colors(values[::2], bytearray(lut), 0.0, 1.0, "linear") == want[::2]
    assert vt.map_colors(list(values[:5]), list(lut), 0, 1, "linear") == want[:5]


@pytest.mark.parametrize("lut", [b"", bytes(1020), bytes(4)])
def test_map_colors_short_lut_raises(lut):
    with pytest.raises(ValueError, match="^map_colors needs a lut of 1024 bytes"):
        vt.map_colors([0.0, 1.0], lut, 0.0, 1.0, "linear")


# ---------------------------------------------------------------------------------------------
# CVD simulation and quality

KINDS = ["protanopia", "deuteranopia", "tritanopia"]


@pytest.mark.parametrize("kind", KINDS)
def test_cvd_keeps_neutrals(kind):
    for c in [(0, 0, 0), (255, 255, 255), (128, 128, 128)]:
        assert vt.simulate_cvd(c, kind) == c


def test_cvd_red():
    assert vt.simulate_cvd((255, 0, 0), "deuteranopia") == (163, 144, 0)
    assert vt.simulate_cvd((255, 0, 0), "protanopia") == (109, 95, 0)


@pytest.mark.parametrize("kind, shown", [
    ("Protanopia", '"Protanopia"'),
    ("", '""'),
    ('a"b\\c\n\x01', r'"a\"b\\c\n\u{1}"'),
])
def test_unknown_cvd_kind(kind, shown):
    for call in [lambda: vt.simulate_cvd((1, 2, 3), kind),
                 lambda: vt.cvd_safety_ratio([], kind)]:
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == "unknown CVD kind " + shown


def test_distance():
    for c in [(0, 0, 0), (12, 200, 7), (255, 255, 255)]:
        assert vt.cam16ucs_distance(c, c) == 0.0
    a, b = (255, 0, 0), (0, 128, 255)
    assert vt.cam16ucs_distance(a, b) == vt.cam16ucs_distance(b, a) > 10.0


def test_cvd_safety_ratio():
    assert vt.cvd_safety_ratio([(255, 0, 0), (0, 255, 0)], "deuteranopia") == \
        pytest.approx(0.28, abs=0.01)
    assert vt.cvd_safety_ratio([(255, 0, 0), (0, 9, 0), (255, 0, 0)], "protanopia") == 1.0
    assert math.isnan(vt.cvd_safety_ratio([], "tritanopia"))
    assert math.isnan(vt.cvd_safety_ratio([(1, 2, 3)], "tritanopia"))
    gray = vt.colormap_table("gray")
    assert vt.cvd_safety_ratio(gray, "deuteranopia") == pytest.approx(1.0, abs=1e-9)


def test_cvd_safety_ratio_reads_only_16_samples():
    jet = vt.colormap_table("jet")
    base = vt.cvd_safety_ratio(jet, "deuteranopia")
    assert 0.0 <= base < 1.0
    sampled = {k * 255 // 15 for k in range(16)}
    assert sampled == set(range(0, 256, 17))
    changed = list(jet)
    for i in range(256):
        if i not in sampled:
            changed[i] = (i % 7, 255 - i, 3 * i % 256)
    assert vt.cvd_safety_ratio(changed, "deuteranopia") == base
    changed[17] = changed[0]  # a sampled entry repeats a colour
    assert vt.cvd_safety_ratio(changed, "deuteranopia") == 1.0


def test_perceptual_uniformity():
    assert vt.perceptual_uniformity([(40, 50, 60)] * 10) == 0.0
    assert vt.perceptual_uniformity([(0, 0, 0), (255, 255, 255)]) == 0.0
    assert vt.perceptual_uniformity([]) == 0.0
    gray, jet = vt.colormap_table("gray"), vt.colormap_table("jet")
    assert 0.0 < vt.perceptual_uniformity(gray) < vt.perceptual_uniformity(jet)
    # Steps (d, d, d), (d, 0) and (d, 0, 0): coefficients of variation 0, 1 and sqrt(2).
    a, b = (200, 30, 60), (20, 90, 250)
    assert vt.perceptual_uniformity([a, b, a, b]) == pytest.approx(0.0, abs=1e-12)
    assert vt.perceptual_uniformity([a, b, b]) == pytest.approx(1.0)
    assert vt.perceptual_uniformity([a, b, b, b]) == pytest.approx(math.sqrt(2))


def test_table_arguments_are_checked():
    with pytest.raises(TypeError, match="argument 'table'"):
        vt.perceptual_uniformity([[0, 0, 0]] * 3)
    with pytest.raises(TypeError, match="argument 'kind'"):
        vt.cvd_safety_ratio([(0, 0, 0)], None)
