"""Build colormaps.tsv and palettes.tsv (colour data) from their sources.

Run with Debian's python3 (bookworm), which provides numpy, matplotlib 3.6.3
(python3-matplotlib) and colorcet 2.0.2 (python3-colorcet).  The remaining
inputs are plain data files, passed by path (any folder; nothing is assumed
about where they live).  None of them is executed: the Python sources are
read as text and only their literal colour lists are parsed.

  --gmt-cpt DIR         the folder usr/share/gmt/cpt of the extracted Debian
                        package gmt-common 6.4.0+dfsg-2 (needs DIR/cmocean/*.cpt)
  --cmocean-rgb DIR     cmocean/rgb of GitHub repository matplotlib/cmocean,
                        tag v4.0.3 (needs <name>-rgb.txt for the 22 maps)
  --colorcet-init FILE  colorcet/__init__.py of GitHub repository
                        holoviz/colorcet, tag v3.2.1
  --mpl-cm-listed FILE  lib/matplotlib/_cm_listed.py of a matplotlib >= 3.10
                        source tree (holds _berlin_data, _managua_data,
                        _vanimo_data)
  --cmcrameri DIR       (optional, cross-check only) cmcrameri/cmaps of GitHub
                        repository callumrollo/cmcrameri (berlin.txt, ...)
  --seaborn-palettes FILE (optional, cross-check only) seaborn/palettes.py of
                        Debian package python3-seaborn 0.12.2
  --out DIR             where colormaps.tsv and palettes.tsv are written
                        (default: the folder of this script)
  --cet-bytes round|hex variant switch for the cet_* colormaps (default
                        round; hex = colorcet's own int(x*255) hex palettes)
  --cmo-oxy cmocean|gmt variant switch for cmo_oxy (default cmocean v4.0.3)

Conversion rule (see SOURCES.md): entry i of a table is the published
colormap at x_i = i / 255.  matplotlib maps are sampled through their own
matplotlib 3.6.3 objects (cmap(i / 255): a LinearSegmentedColormap returns
entry i of its own N = 256 lookup table, a ListedColormap of N colours returns
colour min(floor(i * N / 255), N - 1)); 256-entry lists (colorcet, cmocean
oxy, matplotlib >= 3.10 berlin / managua / vanimo) give list entry i.  Each
float channel c in [0, 1] becomes the byte round(c * 255) with ties to even
(numpy.rint, as Python's round and matplotlib.colors.to_hex do) -- the only
rule of those tested that reproduces every telling entry of the text.  GMT cpt
tables are already bytes and are taken as they are.  The Glasbey palettes are
colorcet's own published hex palettes.  The other palettes are the lists
printed in the registry design notes.

The script prints a verification log (markdown) to standard output and exits
with status 1 if any check fails.
"""

import argparse
import ast
import hashlib
import os
import re
import sys

import numpy as np
import matplotlib
from matplotlib.colors import LinearSegmentedColormap, ListedColormap
import colorcet

# ---------------------------------------------------------------------------
# Registry: category -> names, each list in registry order.
CATEGORIES = [
    ("perceptually_uniform", "cividis inferno magma plasma viridis"),
    ("sequential",
     "Blues BuGn BuPu GnBu Grays Greens Greys OrRd Oranges PuBu PuBuGn PuRd "
     "Purples RdPu Reds Wistia YlGn YlGnBu YlOrBr YlOrRd afmhot autumn binary "
     "bone cet_bgy cet_bgyw cet_blues cet_bmw cet_bmy cet_dimgray cet_fire "
     "cet_gouldian cet_gray cet_kb cet_kbc cet_kbgyw cet_kg cet_kgy cet_kr "
     "cmo_algae cmo_amp cmo_deep cmo_dense cmo_gray cmo_haline cmo_ice "
     "cmo_matter cmo_oxy cmo_rain cmo_solar cmo_speed cmo_tempo cmo_thermal "
     "cmo_turbid cool copper gist_gray gist_grey gist_heat gist_yarg gist_yerg "
     "gray grays grey hot pink spring summer winter"),
    ("diverging",
     "BrBG PRGn PiYG PuOr RdBu RdGy RdYlBu RdYlGn Spectral berlin bwr cet_bjy "
     "cet_bkr cet_bky cet_bwy cet_coolwarm cet_cwr cet_gwv cmo_balance "
     "cmo_curl cmo_delta cmo_diff cmo_tarn coolwarm managua seismic vanimo"),
    ("cyclic",
     "cet_colorwheel cet_isolum cmo_phase hsv twilight twilight_shifted"),
    ("miscellaneous",
     "CMRmap brg cet_rainbow cet_rainbow4 cmo_topo cubehelix flag gist_earth "
     "gist_ncar gist_rainbow gist_stern gnuplot gnuplot2 jet nipy_spectral "
     "ocean prism rainbow terrain turbo"),
]
EXPECTED_COUNTS = {"perceptually_uniform": 5, "sequential": 69,
                   "diverging": 27, "cyclic": 6, "miscellaneous": 20}

# Alias name -> name whose table it shares.
ALIASES = {"Grays": "Greys", "grays": "Greys", "gist_grey": "gist_gray",
           "gist_yerg": "gist_yarg", "grey": "gray"}

# Maps matplotlib 3.6.3 lacks; taken from matplotlib >= 3.10 _cm_listed.py.
MPL_NEW = ["berlin", "managua", "vanimo"]

# colorcet short names that colorcet 2.0.2 (Debian) lacks; taken from the
# colorcet v3.2.1 source text.
CET_UPSTREAM_ONLY = ["gouldian", "kbgyw", "rainbow4"]

# GMT cpt files hold cmocean 2.0-era tables; oxy there is the pre-release
# 320-entry "Oxygen" map, so oxy is taken from cmocean v4.0.3 instead.
CMO_FROM_CMOCEAN = ["oxy"]

# Telling entries of the registry design notes (i = 0, 64, 128, 192, 255).
TELLING_INDEX = [0, 64, 128, 192, 255]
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

# Palettes, in list_palettes order.  The short ones are copied from the
# registry design table; the glasbey ones come from colorcet.
PALETTE_ORDER = [
    "Accent", "Dark2", "Paired", "Pastel1", "Pastel2", "Set1", "Set2", "Set3",
    "cet_glasbey", "cet_glasbey_cool", "cet_glasbey_dark", "cet_glasbey_hv",
    "cet_glasbey_light", "cet_glasbey_warm", "okabe_ito", "sns_bright",
    "sns_colorblind", "sns_dark", "sns_deep", "sns_muted", "sns_pastel",
    "tab10", "tab20", "tab20b", "tab20c",
]
SHORT_PALETTES = {
    "Accent": "7fc97f beaed4 fdc086 ffff99 386cb0 f0027f bf5b17 666666",
    "Dark2": "1b9e77 d95f02 7570b3 e7298a 66a61e e6ab02 a6761d 666666",
    "Paired": "a6cee3 1f78b4 b2df8a 33a02c fb9a99 e31a1c fdbf6f ff7f00 cab2d6 "
              "6a3d9a ffff99 b15928",
    "Pastel1": "fbb4ae b3cde3 ccebc5 decbe4 fed9a6 ffffcc e5d8bd fddaec f2f2f2",
    "Pastel2": "b3e2cd fdcdac cbd5e8 f4cae4 e6f5c9 fff2ae f1e2cc cccccc",
    "Set1": "e41a1c 377eb8 4daf4a 984ea3 ff7f00 ffff33 a65628 f781bf 999999",
    "Set2": "66c2a5 fc8d62 8da0cb e78ac3 a6d854 ffd92f e5c494 b3b3b3",
    "Set3": "8dd3c7 ffffb3 bebada fb8072 80b1d3 fdb462 b3de69 fccde5 d9d9d9 "
            "bc80bd ccebc5 ffed6f",
    "okabe_ito": "000000 e69f00 56b4e9 009e73 f0e442 0072b2 d55e00 cc79a7",
    "sns_bright": "023eff ff7c00 1ac938 e8000b 8b2be2 9f4800 f14cc1 a3a3a3 "
                  "ffc400 00d7ff",
    "sns_colorblind": "0173b2 de8f05 029e73 d55e00 cc78bc ca9161 fbafe4 "
                      "949494 ece133 56b4e9",
    "sns_dark": "001c7f b1400d 12711c 8c0800 591e71 592f0d a23582 3c3c3c "
                "b8850a 006374",
    "sns_deep": "4c72b0 dd8452 55a868 c44e52 8172b3 937860 da8bc3 8c8c8c "
                "ccb974 64b5cd",
    "sns_muted": "4878d0 ee854a 6acc64 d65f5f 956cb4 8c613c dc7ec0 797979 "
                 "d5bb67 82c6e2",
    "sns_pastel": "a1c9f4 ffb482 8de5a1 ff9f9b d0bbff debb9b fab0e4 cfcfcf "
                  "fffea3 b9f2f0",
    "tab10": "1f77b4 ff7f0e 2ca02c d62728 9467bd 8c564b e377c2 7f7f7f bcbd22 "
             "17becf",
    "tab20": "1f77b4 aec7e8 ff7f0e ffbb78 2ca02c 98df8a d62728 ff9896 9467bd "
             "c5b0d5 8c564b c49c94 e377c2 f7b6d2 7f7f7f c7c7c7 bcbd22 dbdb8d "
             "17becf 9edae5",
    "tab20b": "393b79 5254a3 6b6ecf 9c9ede 637939 8ca252 b5cf6b cedb9c 8c6d31 "
              "bd9e39 e7ba52 e7cb94 843c39 ad494a d6616b e7969c 7b4173 a55194 "
              "ce6dbd de9ed6",
    "tab20c": "3182bd 6baed6 9ecae1 c6dbef e6550d fd8d3c fdae6b fdd0a2 31a354 "
              "74c476 a1d99b c7e9c0 756bb1 9e9ac8 bcbddc dadaeb 636363 969696 "
              "bdbdbd d9d9d9",
}
GLASBEY_FIRST = {
    "cet_glasbey": "d60000 8c3bff 018700 00acc6",
    "cet_glasbey_cool": "0c69ff 08954d 00cae4 49ff90",
    "cet_glasbey_dark": "d60000 8c3bff 018700 00acc6",
    "cet_glasbey_hv": "2fa1da fb4f2f e4ae38 6d904f",
    "cet_glasbey_light": "d60000 018700 b500ff 05acc6",
    "cet_glasbey_warm": "d60000 ff62f7 ac9c00 740070",
}

X = np.arange(256) / 255.0          # sample positions i / 255, exact division


# ---------------------------------------------------------------------------
def to_bytes(rgb):
    """Float colours (n x >=3, 0..1) -> int bytes, round half to even."""
    a = np.clip(np.asarray(rgb, dtype=np.float64)[:, :3], 0.0, 1.0) * 255.0
    return np.rint(a).astype(int)


def ties(rgb):
    """Number of channels whose value * 255 is exactly k + 0.5."""
    a = np.clip(np.asarray(rgb, dtype=np.float64)[:, :3], 0.0, 1.0) * 255.0
    return int(np.count_nonzero(a - np.floor(a) == 0.5))


def sample(cmap):
    """The published colormap object sampled at x_i = i / 255."""
    return cmap(X)[:, :3]


def hexes(table):
    return ["%02x%02x%02x" % tuple(int(v) for v in row) for row in table]


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def parse_py_list(text, var):
    """Literal list assigned to `var` at the start of a line (optionally
    annotated), cut out by bracket matching and parsed with
    ast.literal_eval; nothing is executed."""
    m = re.search(r"^%s(?:: [^=\n]+)? = \[" % re.escape(var), text, re.M)
    if not m:
        raise SystemExit("list %s not found" % var)
    start = m.end() - 1
    depth = 0
    i = start
    in_comment = False
    while True:
        ch = text[i]
        if in_comment:
            in_comment = ch != "\n"
        elif ch == "#":
            in_comment = True
        elif ch == "[":
            depth += 1
        elif ch == "]":
            depth -= 1
            if depth == 0:
                break
        i += 1
    body = re.sub(r"#[^\n]*", "", text[start:i + 1])     # drop comments
    return np.array(ast.literal_eval(body), dtype=np.float64)


def read_cpt(path):
    """GMT cpt with 256 constant-colour slices -> 256 x 3 int bytes."""
    rows = []
    for line in open(path):
        f = line.split()
        if not f or f[0].startswith("#") or f[0] in ("B", "F", "N"):
            continue
        z0, c0, z1, c1 = f[:4]
        c0 = [int(v) for v in c0.split("/")]
        c1 = [int(v) for v in c1.split("/")]
        if c0 != c1:
            raise SystemExit("%s: slice not constant" % path)
        rows.append((float(z0), float(z1), c0))
    if len(rows) != 256:
        raise SystemExit("%s: %d slices, expected 256" % (path, len(rows)))
    for a, b in zip(rows, rows[1:]):
        if abs(a[1] - b[0]) > 1e-9:
            raise SystemExit("%s: slices not contiguous" % path)
    return np.array([r[2] for r in rows], dtype=int)


# ---------------------------------------------------------------------------
def colorcet_debian_long_name(short):
    for long_name, alias in colorcet.aliases.items():
        if alias == short:
            return long_name
    if isinstance(getattr(colorcet, short, None), list) and \
            not isinstance(getattr(colorcet, short)[0], str):
        return short
    return None


def colorcet_upstream(text):
    aliases = ast.literal_eval(
        re.search(r"^aliases = (\{.*?\n\})", text, re.S | re.M).group(1))
    short_to_long = {}
    for long_name, shorts in aliases.items():
        for s in shorts:
            short_to_long[s] = long_name
    return short_to_long


def build(args):
    report = []
    sources = {}          # name -> text describing source & sampling
    tables = {}           # name -> 256x3 int
    floats = {}           # name -> 256x3 float actually rounded (if any)

    mpl_listed_text = open(args.mpl_cm_listed).read()
    cc_up_text = open(args.colorcet_init).read()
    cc_up_s2l = colorcet_upstream(cc_up_text)

    names = []
    category = {}
    for cat, s in CATEGORIES:
        for n in s.split():
            names.append(n)
            category[n] = cat

    for n in names:
        if n in ALIASES:
            continue
        if n.startswith("cet_"):
            # colorcet lists hold exactly 256 colours; colorcet's matplotlib
            # object is LinearSegmentedColormap.from_list(N=256), whose entry
            # i is list entry i, so the list itself is sampled (cross-checked
            # against colorcet.cm below).
            short = n[4:]
            if short in CET_UPSTREAM_ONLY:
                long_name = cc_up_s2l[short]
                data = parse_py_list(cc_up_text, long_name)
                src = ("colorcet v3.2.1 (GitHub holoviz/colorcet, "
                       "colorcet/__init__.py) list `%s`, alias `%s`"
                       % (long_name, short))
            else:
                long_name = colorcet_debian_long_name(short)
                data = np.array(getattr(colorcet, long_name), dtype=np.float64)
                src = ("colorcet 2.0.2 (Debian python3-colorcet) list `%s`, "
                       "alias `%s`" % (long_name, short))
            if data.shape != (256, 3):
                raise SystemExit("%s: shape %s" % (n, data.shape))
            floats[n] = data
            if args.cet_bytes == "hex":
                tables[n] = np.floor(data * 255.0).astype(int)
                sources[n] = src + "; entry i = list entry i; int(x*255)"
            else:
                tables[n] = to_bytes(data)
                sources[n] = src + "; entry i = list entry i; round"
        elif n.startswith("cmo_"):
            short = n[4:]
            rgb = np.loadtxt(os.path.join(args.cmocean_rgb, short + "-rgb.txt"))
            # cmocean.cm.<name> = LinearSegmentedColormap.from_list(N=256)
            cm_f = sample(LinearSegmentedColormap.from_list(n, rgb, N=256))
            floats["_cmocean_" + n] = cm_f
            if short in CMO_FROM_CMOCEAN and args.cmo_oxy == "cmocean":
                if rgb.shape != (256, 3):
                    raise SystemExit("%s: shape %s" % (n, rgb.shape))
                floats[n] = rgb
                tables[n] = to_bytes(rgb)
                sources[n] = ("cmocean v4.0.3 (GitHub matplotlib/cmocean) "
                              "`cmocean/rgb/%s-rgb.txt` (256 rows); entry i = "
                              "row i; round" % short)
            else:
                tables[n] = read_cpt(os.path.join(args.gmt_cpt, "cmocean",
                                                  short + ".cpt"))
                sources[n] = ("GMT 6.4.0 (Debian gmt-common) `cmocean/%s.cpt`"
                              " (256 constant slices, bytes); entry i = slice "
                              "i" % short)
        elif n in MPL_NEW:
            data = parse_py_list(mpl_listed_text, "_%s_data" % n)
            if data.shape != (256, 3):
                raise SystemExit("%s: shape %s" % (n, data.shape))
            same = np.array_equal(sample(ListedColormap(data, name=n)), data)
            if not same:
                raise SystemExit("%s: ListedColormap sampling != list" % n)
            floats[n] = data
            tables[n] = to_bytes(data)
            sources[n] = ("matplotlib >= 3.10 `lib/matplotlib/_cm_listed.py` "
                          "`_%s_data` (ListedColormap, 256 rows); entry i = "
                          "row i; round" % n)
        else:
            cmap = matplotlib.colormaps[n]
            f = sample(cmap)
            floats[n] = f
            tables[n] = to_bytes(f)
            if isinstance(cmap, ListedColormap):
                how = ("ListedColormap N=%d sampled at i/255 (entry = "
                       "colors[min(floor(i*N/255), N-1)])" % cmap.N)
            else:
                how = ("LinearSegmentedColormap N=%d, its own 256-entry "
                       "lookup table" % cmap.N)
            sources[n] = "matplotlib 3.6.3 (Debian python3-matplotlib) %s; " \
                "round" % how
    for a, b in ALIASES.items():
        tables[a] = tables[b]
        sources[a] = "alias of `%s`" % b

    order = sorted(names, key=lambda s: s.encode())

    # ------------------------------------------------------------------ checks
    ok_all = True

    def check(cond, msg):
        nonlocal ok_all
        report.append(("PASS " if cond else "FAIL ") + msg)
        ok_all = ok_all and bool(cond)

    check(len(names) == 127 and len(set(names)) == 127,
          "127 registry names, all different (%d)" % len(set(names)))
    counts = {c: sum(1 for n in names if category[n] == c)
              for c, _ in CATEGORIES}
    check(counts == EXPECTED_COUNTS,
          "category counts %s" % "/".join(str(counts[c]) for c, _ in CATEGORIES))
    for cat, s in CATEGORIES:
        lst = s.split()
        check(lst == sorted(lst, key=lambda v: v.encode()),
              "category %s listed in registry (byte) order" % cat)
    slots = [n for n in order if n not in ALIASES]
    check(len(slots) == 122, "table slots (names that are not aliases): %d"
          % len(slots))
    distinct = len({tables[n].tobytes() for n in slots})
    same = {}
    for n in slots:
        same.setdefault(tables[n].tobytes(), []).append(n)
    dup = [v for v in same.values() if len(v) > 1]
    report.append("INFO distinct table contents among the 122 slots: %d; "
                  "slots with byte-identical contents: %s" % (
                      distinct, "; ".join("=".join(v) for v in dup) or "none"))
    for a, b in ALIASES.items():
        check(np.array_equal(tables[a], tables[b]),
              "alias %s has the table of %s" % (a, b))
    bad = [n for n in order if tables[n].shape != (256, 3)
           or tables[n].min() < 0 or tables[n].max() > 255]
    check(not bad, "every table has 256 byte colours%s" % (
        (" (not: %s)" % ", ".join(bad)) if bad else ""))
    for n, exp in TELLING.items():
        got = [hexes(tables[n])[i] for i in TELLING_INDEX]
        check(got == exp.split(), "telling %s: %s" % (n, " ".join(got)))
    v = tables["viridis"]
    check(tuple(v[0]) == (68, 1, 84) and tuple(v[255]) == (253, 231, 37),
          "viridis entry 0 = %s, entry 255 = %s" % (tuple(v[0]), tuple(v[255])))
    check(np.array_equal(tables["gray"],
                         np.repeat(np.arange(256)[:, None], 3, axis=1)),
          "gray entry i = (i, i, i) for every i")
    for n in [m for m in order if category[m] == "cyclic"]:
        t = tables[n]
        eq = np.array_equal(t[0], t[255])
        msg = "cyclic %s: first %s last %s" % (
            n, hexes(t)[0], hexes(t)[255])
        if n == "twilight":
            check(eq, msg + " (equal, as the text states)")
        else:
            report.append("INFO " + msg + (" equal" if eq else
                                           " NOT equal (published data)"))

    # rounding: ties and alternatives
    tie_total = {}
    away_diff = {}
    for n, f in floats.items():
        if n.startswith("_"):
            continue
        k = ties(f)
        if k:
            tie_total[n] = k
            a = np.clip(f, 0, 1) * 255
            away = np.floor(a + 0.5).astype(int)
            d = int(np.count_nonzero(away != tables[n]))
            if d:
                away_diff[n] = d
    near = {}
    for n, f in floats.items():
        if n.startswith("_"):
            continue
        a = np.clip(f, 0, 1) * 255
        fr = np.abs(a - np.floor(a) - 0.5)
        k = int(np.count_nonzero((fr > 0) & (fr < 1e-6)))
        if k:
            near[n] = k
    report.append("INFO channels within 1e-6 of a .5 tie but not exactly on "
                  "it (direction set by matplotlib's float arithmetic): %s" % (
                      ", ".join("%s %d" % kv for kv in sorted(near.items()))
                      or "none"))
    report.append("INFO channels exactly on a .5 tie (x*255 = k + 0.5): %s" % (
        ", ".join("%s %d" % kv for kv in sorted(tie_total.items())) or "none"))
    report.append("INFO entries that round-half-away-from-zero would change: "
                  "%s" % (", ".join("%s %d" % kv for kv in
                                    sorted(away_diff.items())) or "none"))
    for n, exp in TELLING.items():
        f = floats[n]
        a = np.clip(f, 0, 1) * 255
        for label, b in (("truncation", np.floor(a).astype(int)),
                         ("round-half-away", np.floor(a + 0.5).astype(int))):
            got = [hexes(b)[i] for i in TELLING_INDEX]
            if got != exp.split():
                report.append("INFO %s would break telling %s: %s" % (
                    label, n, " ".join(got)))

    # twilight sampling alternative (np.linspace positions)
    for n in ("twilight", "twilight_shifted"):
        alt = to_bytes(matplotlib.colormaps[n](np.linspace(0, 1, 256)))
        d = np.nonzero((alt != tables[n]).any(axis=1))[0]
        report.append("INFO %s: sampling at numpy.linspace(0, 1, 256) instead "
                      "of i/255 would change %d entries (%s)" % (
                          n, len(d), " ".join(str(i) for i in d)))

    # cross-checks: colorcet Debian vs upstream, and vs colorcet's own cmap
    for n in slots:
        if not n.startswith("cet_"):
            continue
        short = n[4:]
        up = parse_py_list(cc_up_text, cc_up_s2l.get(short, short))
        conv = (lambda a: np.floor(a * 255.0).astype(int)) \
            if args.cet_bytes == "hex" else to_bytes
        d = int(np.count_nonzero((conv(up) != tables[n]).any(axis=1)))
        if args.cet_bytes == "hex" and short in colorcet.palette:
            own = np.array([[int(h[k:k + 2], 16) for k in (1, 3, 5)]
                            for h in colorcet.palette[short]])
            how = "Debian colorcet.palette['%s'] hex" % short
        elif args.cet_bytes == "hex":
            own = conv(up)
            how = "int(x*255) of the v3.2.1 list"
        elif short in colorcet.cm:
            own = to_bytes(sample(colorcet.cm[short]))
            how = "Debian colorcet.cm['%s'] sampled at i/255" % short
        else:
            own = to_bytes(sample(LinearSegmentedColormap.from_list(
                n, up, N=256)))
            how = "colorcet v3.2.1 construction from_list(N=256) sampled"
        d2 = int(np.count_nonzero((own != tables[n]).any(axis=1)))
        check(d == 0 and d2 == 0,
              "%s: equals colorcet v3.2.1 list (%d entries differ) and %s "
              "(%d differ)" % (n, d, how, d2))
    # cmocean: GMT vs cmocean v4.0.3
    for n in slots:
        if not n.startswith("cmo_"):
            continue
        short = n[4:]
        cm_bytes = to_bytes(floats["_cmocean_" + n])
        gmt = read_cpt(os.path.join(args.gmt_cpt, "cmocean", short + ".cpt"))
        d = np.nonzero((cm_bytes != gmt).any(axis=1))[0]
        if short in CMO_FROM_CMOCEAN:
            report.append("INFO %s: GMT 6.4.0 table differs from cmocean "
                          "v4.0.3 in %d entries (max channel difference %d); "
                          "%s used" % (
                              n, len(d), int(np.abs(cm_bytes - gmt).max()),
                              "cmocean v4.0.3" if args.cmo_oxy == "cmocean"
                              else "GMT 6.4.0"))
        else:
            check(len(d) == 0, "%s: GMT 6.4.0 cpt equals round(cmocean v4.0.3 "
                  "x 255) (%d entries differ)" % (n, len(d)))
    # berlin/managua/vanimo vs Crameri SCM 8 (cmcrameri)
    if args.cmcrameri:
        for n in MPL_NEW:
            c = np.loadtxt(os.path.join(args.cmcrameri, n + ".txt"))
            d = np.nonzero((to_bytes(c) != tables[n]).any(axis=1))[0]
            report.append("INFO %s: matplotlib list vs cmcrameri (SCM 8, 6 "
                          "decimals): max float difference %.1e, %d entries "
                          "differ in bytes (%s)" % (
                              n, np.abs(parse_py_list(
                                  mpl_listed_text, "_%s_data" % n) - c).max(),
                              len(d), " ".join(str(i) for i in d) or "-"))
    # matplotlib >= 3.10 listed data vs 3.6.3 for shared maps
    for n in ("viridis", "magma", "inferno", "plasma", "cividis", "twilight",
              "turbo"):
        new = parse_py_list(mpl_listed_text, "_%s_data" % n)
        old = np.asarray(matplotlib.colormaps[n].colors, dtype=np.float64)
        check(np.array_equal(new, old[:, :3]),
              "%s: matplotlib >= 3.10 `_cm_listed.py` list identical to "
              "matplotlib 3.6.3" % n)

    # ---------------------------------------------------------------- palettes
    palettes = {}
    psources = {}
    for p in PALETTE_ORDER:
        if p in SHORT_PALETTES:
            palettes[p] = SHORT_PALETTES[p].split()
            psources[p] = "registry design table"
        else:
            short = p[4:]
            hx = [h.lstrip("#").lower() for h in colorcet.palette[short]]
            palettes[p] = hx
            psources[p] = "colorcet 2.0.2 (Debian) palette['%s']" % short
            long_name = colorcet_debian_long_name(short)
            raw = np.array(getattr(colorcet, long_name), dtype=np.float64)
            trunc = hexes(np.floor(raw * 255).astype(int))
            rnd = hexes(to_bytes(raw))
            up = hexes(np.floor(parse_py_list(
                cc_up_text, cc_up_s2l.get(short, short)) * 255).astype(int))
            check(len(hx) == 256 and hx == trunc and hx == up,
                  "%s: 256 colours; colorcet hex palette = int(x*255) of its "
                  "float list, same in v3.2.1 (%d entries would differ under "
                  "rounding)" % (p, sum(a != b for a, b in zip(hx, rnd))))
            check(hx[:4] == GLASBEY_FIRST[p].split(),
                  "%s first colours %s" % (p, " ".join(hx[:4])))
    check(len(palettes) == 25, "25 palettes")
    for p in ("Accent", "Dark2", "Paired", "Pastel1", "Pastel2", "Set1",
              "Set2", "Set3", "tab10", "tab20", "tab20b", "tab20c"):
        mp = hexes(to_bytes(np.asarray(matplotlib.colormaps[p].colors)))
        check(mp == palettes[p], "%s equals matplotlib 3.6.3 %s colours "
              "(rounded)" % (p, p))
    if args.seaborn_palettes:
        txt = open(args.seaborn_palettes).read()
        body = re.search(r"^SEABORN_PALETTES = dict\((.*?)\n\)", txt,
                         re.S | re.M).group(1)
        sp = {k: ast.literal_eval(v) for k, v in
              re.findall(r"(\w+)=(\[[^\]]*\])", body)}
        for p in PALETTE_ORDER:
            if p.startswith("sns_"):
                got = [h.lstrip("#").lower() for h in sp[p[4:]]]
                check(got == palettes[p],
                      "%s equals seaborn 0.12.2 SEABORN_PALETTES['%s']" % (
                          p, p[4:]))

    # ------------------------------------------------------------------ write
    os.makedirs(args.out, exist_ok=True)
    cpath = os.path.join(args.out, "colormaps.tsv")
    with open(cpath, "w", newline="\n") as f:
        f.write("# colormaps.tsv: tab-separated; columns: name, category, "
                "then 256 colours c0..c255 as lowercase hex rrggbb (entry i = "
                "colormap at position i/255); 127 rows in ascending byte order "
                "of name; aliases repeat their table; built by "
                "make_colormaps.py, sources in SOURCES.md\n")
        for n in order:
            f.write("\t".join([n, category[n]] + hexes(tables[n])) + "\n")
    ppath = os.path.join(args.out, "palettes.tsv")
    with open(ppath, "w", newline="\n") as f:
        f.write("# palettes.tsv: tab-separated; columns: name, then its "
                "colours as lowercase hex rrggbb, in order; 25 rows in "
                "list_palettes order; built by make_colormaps.py, sources in "
                "SOURCES.md\n")
        for p in PALETTE_ORDER:
            f.write("\t".join([p] + palettes[p]) + "\n")

    # ------------------------------------------------------------ report out
    print("## Verification")
    for line in report:
        print("- " + line)
    print()
    print("## Per-table sources")
    for n in order:
        print("- %s (%s): %s" % (n, category[n], sources[n]))
    print()
    print("## Palette sources")
    for p in PALETTE_ORDER:
        print("- %s (%d colours): %s" % (p, len(palettes[p]), psources[p]))
    print()
    print("## Input checksums (sha256)")
    for label, path in (("colorcet __init__.py v3.2.1", args.colorcet_init),
                        ("matplotlib _cm_listed.py", args.mpl_cm_listed),
                        ("cmocean oxy-rgb.txt",
                         os.path.join(args.cmocean_rgb, "oxy-rgb.txt"))):
        print("- %s: %s" % (label, sha256(path)))
    print()
    print("## Output checksums (sha256)")
    print("- colormaps.tsv: %s" % sha256(cpath))
    print("- palettes.tsv: %s" % sha256(ppath))
    print()
    print("ALL CHECKS PASSED" if ok_all else "SOME CHECKS FAILED")
    return 0 if ok_all else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--gmt-cpt", required=True)
    ap.add_argument("--cmocean-rgb", required=True)
    ap.add_argument("--colorcet-init", required=True)
    ap.add_argument("--mpl-cm-listed", required=True)
    ap.add_argument("--cmcrameri")
    ap.add_argument("--seaborn-palettes")
    ap.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--cet-bytes", choices=("round", "hex"), default="round",
                    help="cet_* colormaps: round(x*255) (default) or "
                         "colorcet's own hex-palette conversion int(x*255)")
    ap.add_argument("--cmo-oxy", choices=("cmocean", "gmt"), default="cmocean",
                    help="cmo_oxy from cmocean v4.0.3 (default) or from the "
                         "GMT 6.4.0 cpt")
    args = ap.parse_args()
    if matplotlib.__version__ != "3.6.3":
        print("warning: expected matplotlib 3.6.3, found %s"
              % matplotlib.__version__, file=sys.stderr)
    sys.exit(build(args))


if __name__ == "__main__":
    main()
