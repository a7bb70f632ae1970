// Colour science: conversions, colormap and palette registries, stop tables, LUTs, map_colors,
// CVD simulation and colormap scores.
#include "python/binding.h"

#include <memory>

#include "color/color.h"
#include "core/scales.h"
#include "parallel/parallel.h"

namespace py {

namespace {

using color::Rgb;
using color::Triple;

// Copies the table's entries into a vector, the form that to_py converts.
std::vector<Rgb> as_list(const color::Table& t) {
    return {t.begin(), t.end()};
}

// ---- colour spaces: one converter per direction, all of the same shape ----

template <class In, class Out, Out (*Fn)(In)>
PyObject* convert_one(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    // Parses the single argument as In and hands to_py the result of Fn; on a parse failure
    // nullptr goes back to Python and no conversion runs.
    In in{};
    if (!parse_args(sig, args, nargs, kw, in)) return nullptr;
    return to_py(Fn(in));
}

// Defines a Python-facing function with the same name as the color:: converter it wraps, so fn
// must name a function in color taking In and returning Out; the Signature is parsed from doc
// once, on the first call, because it is a function-local static.
#define VT_COLOR_CONVERSION(fn, In, Out, doc)                                        \
    PyObject* fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) { \
        static const Signature sig = Signature::parse(doc);                          \
        return convert_one<In, Out, &color::fn>(sig, args, nargs, kw);               \
    }                                                                                \
    VT_REGISTER_FUNCTION(fn, doc)

// Every forward conversion takes an Rgb and gives a Triple, and every inverse swaps the two, which
// the macro's In and Out arguments must reflect.
VT_COLOR_CONVERSION(srgb_to_oklab, Rgb, Triple,
                    "srgb_to_oklab(rgb)\n--\n\n"
                    "Oklab (L, a, b) of an (r, g, b) byte colour; L in [0, 1].");
VT_COLOR_CONVERSION(oklab_to_srgb, Triple, Rgb,
                    "oklab_to_srgb(lab)\n--\n\n"
                    "Byte colour of an Oklab (L, a, b) triple, clipped per channel.");
VT_COLOR_CONVERSION(srgb_to_oklch, Rgb, Triple,
                    "srgb_to_oklch(rgb)\n--\n\n"
                    "Oklch (L, chroma, hue in degrees) of an (r, g, b) byte colour.");
VT_COLOR_CONVERSION(oklch_to_srgb, Triple, Rgb,
                    "oklch_to_srgb(lch)\n--\n\n"
                    "Byte colour of an Oklch (L, chroma, hue in degrees) triple; negative chroma "
                    "means grey.");
VT_COLOR_CONVERSION(srgb_to_lab, Rgb, Triple,
                    "srgb_to_lab(rgb)\n--\n\n"
                    "CIELAB (L*, a*, b*) under D65 of an (r, g, b) byte colour.");
VT_COLOR_CONVERSION(lab_to_srgb, Triple, Rgb,
                    "lab_to_srgb(lab)\n--\n\n"
                    "Byte colour of a CIELAB (L*, a*, b*) triple, clipped per channel.");
VT_COLOR_CONVERSION(srgb_to_xyz, Rgb, Triple,
                    "srgb_to_xyz(rgb)\n--\n\n"
                    "CIE XYZ (Y of white = 1, D65) of an (r, g, b) byte colour.");
VT_COLOR_CONVERSION(xyz_to_srgb, Triple, Rgb,
                    "xyz_to_srgb(xyz)\n--\n\n"
                    "Byte colour of a CIE XYZ triple (Y of white = 1), clipped per channel.");
VT_COLOR_CONVERSION(srgb_to_linear, Rgb, Triple,
                    "srgb_to_linear(rgb)\n--\n\n"
                    "Linear-light sRGB of an (r, g, b) byte colour, each channel in [0, 1].");
VT_COLOR_CONVERSION(linear_to_srgb, Triple, Rgb,
                    "linear_to_srgb(rgb)\n--\n\n"
                    "Byte colour of linear-light sRGB channels; NaN gives 0, out of range is "
                    "clipped.");
VT_COLOR_CONVERSION(srgb_to_cam16ucs, Rgb, Triple,
                    "srgb_to_cam16ucs(rgb)\n--\n\n"
                    "CAM16-UCS (J', M', hue in degrees) of an (r, g, b) byte colour under fixed "
                    "viewing conditions (D65, 40 cd/m2, background 20, average surround).");
VT_COLOR_CONVERSION(cam16ucs_to_srgb, Triple, Rgb,
                    "cam16ucs_to_srgb(ucs)\n--\n\n"
                    "Byte colour of a CAM16-UCS (J', M', hue in degrees) triple, clipped per "
                    "channel.");

#undef VT_COLOR_CONVERSION

// ---- colormaps and palettes ----

constexpr const char* MAP_COLORS_DOC =
    "map_colors(values, lut, vmin, vmax, norm)\n--\n\n"
    "Map each value through the 256-entry RGBA lut (1024 bytes) after the norm (linear, log, "
    "symlog, symlog:<t>, logit) between vmin and vmax. Returns one (r, g, b, a) tuple per value; "
    "values that are not finite after the norm give (0, 0, 0, 0).";

PyObject* map_colors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(MAP_COLORS_DOC);
    F64View values;  // read in place: copying 1e7 values cost as much as mapping them
    ByteList lut;
    double vmin, vmax;
    std::string norm;
    if (!parse_args(sig, args, nargs, kw, values, lut, vmin, vmax, norm)) return nullptr;
    // Four bytes per table entry; a longer lut is accepted, but only these first bytes reach the
    // mapper and the tuple loop below.
    constexpr size_t LUT_BYTES = 4 * color::TABLE_SIZE;
    // A short lut is refused before any work, since both the workers and the tuple loop read
    // LUT_BYTES bytes from it.
    if (lut.v.size() < LUT_BYTES)
        return raise(Error::value("map_colors needs a lut of 1024 bytes (256 RGBA entries), got " +
                                  std::to_string(lut.v.size())));
    const size_t n = values.span().size();
    // The index the mapper writes for values that are not finite after the norm; every smaller
    // index selects a lut entry, so indices run from 0 to TRANSPARENT inclusive.
    constexpr uint16_t TRANSPARENT = core::ColorMapper::TRANSPARENT_INDEX;
    // Not zeroed: the workers write every entry, and the first touch of each page happens on
    // the pool instead of here.
    const auto index = std::make_unique_for_overwrite<uint16_t[]>(n);
    // n values take 2n bytes here, for example 20,000,000 bytes for 1e7 values; the hint is given
    // before the workers first write the pages.
    advise_huge_pages(index.get(), n * sizeof(uint16_t));
    // Mapping runs with the GIL released; values is read in place and the lut bytes belong to the
    // local ByteList, so both stay put until the lambda returns.
    without_gil([&] {
        const auto mapper = core::ColorMapper::make({lut.v.data(), LUT_BYTES}, norm, vmin, vmax);
        // Each chunk of 65,536 values writes its own disjoint range of index, so workers need no
        // locking; for n = 200,000 the chunks start at 0, 65,536, 131,072 and 196,608, the last
        // one 3,392 values long.
        parallel::for_each_chunk(n, size_t{1} << 16, [&](size_t begin, size_t end) {
            mapper.indices(values.span().subspan(begin, end - begin),
                           std::span(index.get() + begin, end - begin));
        });
    });

    // At most 257 different results: one shared tuple per colour keeps the list cheap. Items
    // are stored without touching reference counts, which are then raised once per colour by
    // the number of items holding it (four counters break the dependency between repeats).
    std::array<PyRef, TRANSPARENT + 1> tuples;
    // Builds one tuple per possible index: a k below TRANSPARENT copies lut bytes 4k to 4k+3,
    // while the TRANSPARENT slot is (0, 0, 0, 0) whatever the lut holds.
    for (uint16_t k = 0; k <= TRANSPARENT; ++k) {
        const uint8_t* c = lut.v.data() + 4 * k;
        tuples[k] = PyRef(k == TRANSPARENT ? Py_BuildValue("(iiii)", 0, 0, 0, 0)
                                           : Py_BuildValue("(iiii)", c[0], c[1], c[2], c[3]));
        // Py_BuildValue has set the exception; the tuples made so far are dropped by their PyRef
        // holders.
        if (!tuples[k]) return nullptr;
    }
    // The new list's slots are empty until the loops below fill every one of them, and the list is
    // handed out only after that.
    PyRef list(PyList_New(static_cast<Py_ssize_t>(n)));
    if (!list) return nullptr;
    PyObject* shared[TRANSPARENT + 1];
    for (size_t k = 0; k <= TRANSPARENT; ++k) shared[k] = tuples[k].get();
    // Slots are written straight into ob_item without raising any tuple's reference count; the
    // counts gathered in these loops make up for that at the end.
    PyObject** items = reinterpret_cast<PyListObject*>(list.get())->ob_item;
    advise_huge_pages(items, n * sizeof(PyObject*));
    // counts[j][k] counts items at positions with i mod 4 = j that hold colour k; the four tables
    // are summed at the end.
    std::array<std::array<Py_ssize_t, TRANSPARENT + 1>, 4> counts{};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (size_t j = 0; j < 4; ++j) {
            const uint16_t k = index[i + j];
            items[i + j] = shared[k];
            ++counts[j][k];
        }
    }
    // The last n mod 4 items go to counts[0]; with n = 10 the unrolled loop covers items 0 to 7
    // and this loop covers items 8 and 9.
    for (; i < n; ++i) {
        items[i] = shared[index[i]];
        ++counts[0][index[i]];
    }
    for (size_t k = 0; k <= TRANSPARENT; ++k) {
        const Py_ssize_t uses = counts[0][k] + counts[1][k] + counts[2][k] + counts[3][k];
        // Raises each tuple's count by the number of slots holding it, for example by 1,000 when
        // 1,000 values map to one colour; the tuples array still drops its own reference on
        // return, so unused tuples are freed and used ones end with one reference per slot.
        Py_SET_REFCNT(shared[k], Py_REFCNT(shared[k]) + uses);
    }
    // release passes the list's reference to the caller.
    return list.release();
}
VT_REGISTER_FUNCTION(map_colors, MAP_COLORS_DOC);

constexpr const char* COLORMAP_TABLE_DOC =
    "colormap_table(name)\n--\n\n"
    "The 256 (r, g, b) entries of a built-in colormap; a trailing \"_r\" reverses it. None for an "
    "unknown name.";

PyObject* colormap_table(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(COLORMAP_TABLE_DOC);
    std::string name;
    if (!parse_args(sig, args, nargs, kw, name)) return nullptr;
    const auto table = color::colormap_table(name);
    // An unknown name gives an empty result and None, not an exception.
    if (!table) Py_RETURN_NONE;
    return to_py(as_list(*table));
}
VT_REGISTER_FUNCTION(colormap_table, COLORMAP_TABLE_DOC);

constexpr const char* TABLE_FROM_STOPS_DOC =
    "colormap_table_from_stops(stops, space)\n--\n\n"
    "A 256-entry table interpolated between (position, (r, g, b)) stops in the space oklab "
    "(default), lab, linear or srgb. Stops are sorted by position; equal positions make a hard "
    "edge.";

PyObject* colormap_table_from_stops(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kw) {
    static const Signature sig = Signature::parse(TABLE_FROM_STOPS_DOC);
    std::vector<std::tuple<double, Rgb>> stops;
    std::string space;
    if (!parse_args(sig, args, nargs, kw, stops, space)) return nullptr;
    std::vector<color::Stop> native;
    native.reserve(stops.size());
    // Each (position, colour) tuple becomes a color::Stop, in the order given.
    for (const auto& [pos, rgb] : stops) native.push_back({pos, rgb});
    // The space name goes straight to parse_interp_space; an error from table_from_stops is raised
    // as a Python exception.
    const auto table = color::table_from_stops(native, color::parse_interp_space(space));
    if (!table) return raise(table.error());
    return to_py(as_list(*table));
}
VT_REGISTER_FUNCTION(colormap_table_from_stops, TABLE_FROM_STOPS_DOC);

constexpr const char* CATEGORICAL_PALETTE_DOC =
    "categorical_palette(name)\n--\n\n"
    "The (r, g, b) colours of a built-in categorical palette, or None for an unknown name.";

PyObject* categorical_palette(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(CATEGORICAL_PALETTE_DOC);
    std::string name;
    if (!parse_args(sig, args, nargs, kw, name)) return nullptr;
    return to_py(color::categorical_palette(name));
}
VT_REGISTER_FUNCTION(categorical_palette, CATEGORICAL_PALETTE_DOC);

constexpr const char* LIST_COLORMAPS_DOC =
    "list_colormaps(category=None)\n--\n\n"
    "Names of the built-in colormaps in registry order, or of one category: "
    "perceptually_uniform, sequential, diverging, cyclic, miscellaneous.";

PyObject* list_colormaps(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(LIST_COLORMAPS_DOC);
    std::optional<std::string> category;
    if (!parse_args(sig, args, nargs, kw, category)) return nullptr;
    // The string_view points into category, which outlives the call.
    return to_py(color::list_colormaps(category ? std::optional<std::string_view>(*category)
                                                : std::nullopt));
}
VT_REGISTER_FUNCTION(list_colormaps, LIST_COLORMAPS_DOC);

constexpr const char* LIST_PALETTES_DOC =
    "list_palettes()\n--\n\n"
    "Names of the 25 built-in categorical palettes.";

PyObject* list_palettes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(LIST_PALETTES_DOC);
    // Parsing still runs against the empty signature, and its failure is passed back as nullptr.
    if (!parse_args(sig, args, nargs, kw)) return nullptr;
    return to_py(color::list_palettes());
}
VT_REGISTER_FUNCTION(list_palettes, LIST_PALETTES_DOC);

constexpr const char* RGBA_LUT_DOC =
    "colormap_rgba_lut(table, alpha)\n--\n\n"
    "The 1024-byte RGBA lookup table of a 256-entry (r, g, b) table with one alpha in [0, 1].";

PyObject* colormap_rgba_lut(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(RGBA_LUT_DOC);
    std::vector<Rgb> table;
    double alpha;
    if (!parse_args(sig, args, nargs, kw, table, alpha)) return nullptr;
    return to_py(color::rgba_lut(table, alpha));
}
VT_REGISTER_FUNCTION(colormap_rgba_lut, RGBA_LUT_DOC);

// ---- CVD and quality ----

constexpr const char* DISTANCE_DOC =
    "cam16ucs_distance(a, b)\n--\n\n"
    "Euclidean distance between two (r, g, b) byte colours in CAM16-UCS.";

PyObject* cam16ucs_distance(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(DISTANCE_DOC);
    Rgb a{}, b{};
    if (!parse_args(sig, args, nargs, kw, a, b)) return nullptr;
    return to_py(color::cam16ucs_distance(a, b));
}
VT_REGISTER_FUNCTION(cam16ucs_distance, DISTANCE_DOC);

constexpr const char* SIMULATE_CVD_DOC =
    "simulate_cvd(rgb, kind)\n--\n\n"
    "How an (r, g, b) byte colour looks under protanopia, deuteranopia or tritanopia.";

PyObject* simulate_cvd(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(SIMULATE_CVD_DOC);
    Rgb rgb{};
    std::string kind;
    if (!parse_args(sig, args, nargs, kw, rgb, kind)) return nullptr;
    // An unknown kind name becomes a Python exception before any simulation runs.
    const auto k = color::parse_cvd_kind(kind);
    if (!k) return raise(k.error());
    return to_py(color::simulate(rgb, *k));
}
VT_REGISTER_FUNCTION(simulate_cvd, SIMULATE_CVD_DOC);

constexpr const char* CVD_SAFETY_DOC =
    "cvd_safety_ratio(table, kind)\n--\n\n"
    "Worst-case distinguishability of a colour table under a colour-vision deficiency: the "
    "smallest CAM16-UCS distance among at most 16 samples after simulation over the same before, "
    "in [0, 1]; NaN for fewer than two colours.";

PyObject* cvd_safety_ratio(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(CVD_SAFETY_DOC);
    std::vector<Rgb> table;
    std::string kind;
    if (!parse_args(sig, args, nargs, kw, table, kind)) return nullptr;
    // Kind parsing works as in simulate_cvd; the table is passed on as parsed, with no length
    // check here.
    const auto k = color::parse_cvd_kind(kind);
    if (!k) return raise(k.error());
    return to_py(color::cvd_safety_ratio(table, *k));
}
VT_REGISTER_FUNCTION(cvd_safety_ratio, CVD_SAFETY_DOC);

constexpr const char* UNIFORMITY_DOC =
    "perceptual_uniformity(table)\n--\n\n"
    "Roughness of a colour table: the coefficient of variation of its CAM16-UCS step sizes "
    "(0.0 means even steps).";

PyObject* perceptual_uniformity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(UNIFORMITY_DOC);
    std::vector<Rgb> table;
    if (!parse_args(sig, args, nargs, kw, table)) return nullptr;
    // The table goes to perceptual_uniformity as parsed, whatever its length.
    return to_py(color::perceptual_uniformity(table));
}
VT_REGISTER_FUNCTION(perceptual_uniformity, UNIFORMITY_DOC);

}  // namespace

}  // namespace py
