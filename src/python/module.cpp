// Module initialisation: multi-phase init whose exec step adds the classes and functions in the
// order of the public surface, each name also appended to __all__.
#include "python/binding.h"

#include <mutex>

namespace py {

namespace {

// The public surface in registration order. Names without a registered binding are skipped, so
// __all__ always lists what exists, in this order.
constexpr const char* CLASS_ORDER[] = {"Scene", "Rect", "AxesLayout", "Layout"};

// Module functions in creation order, which is also their order in __all__.
constexpr const char* FUNCTION_ORDER[] = {
    "nice_ticks",
    "cube_screen_bbox",
    "project3d",
    "solve_layout",
    "data_range",
    "positive_range",
    "paired_range",
    "offset_range",
    "histogram",
    "map_colors",
    "scenes_to_gif",
    "scenes_to_apng",
    "set_sans_serif",
    "get_sans_serif",
    "set_mathtext_fontset",
    "get_mathtext_fontset",
    "resolved_font_name",
    "resolved_font_variants",
    "body_font_bytes",
    "contour_lines",
    "contourf_image",
    "hist2d",
    "gaussian_kde",
    "hexbin",
    "colormap_table",
    "colormap_table_from_stops",
    "categorical_palette",
    "list_colormaps",
    "list_palettes",
    "colormap_rgba_lut",
    "srgb_to_oklab",
    "oklab_to_srgb",
    "srgb_to_oklch",
    "oklch_to_srgb",
    "srgb_to_lab",
    "lab_to_srgb",
    "srgb_to_xyz",
    "xyz_to_srgb",
    "srgb_to_linear",
    "linear_to_srgb",
    "srgb_to_cam16ucs",
    "cam16ucs_to_srgb",
    "cam16ucs_distance",
    "simulate_cvd",
    "cvd_safety_ratio",
    "perceptual_uniformity",
};

// Scene's methods in the order they appear in its method table.
constexpr const char* METHOD_ORDER[] = {
    "begin_group",
    "end_group",
    "add_path",
    "add_image",
    "add_line_xform",
    "add_band_xform",
    "add_colormapped_image",
    "add_markers_xform",
    "add_markers_xform_colored",
    "add_text",
    "measure_text",
    "font_vmetrics",
    "text_decorations",
    "missing_glyphs",
    "add_math",
    "measure_math",
    "math_unknown_commands",
    "to_png",
    "to_svg",
    "to_pdf",
};

template <size_t N>
bool listed(const char* const (&order)[N], std::string_view name) {
    // A linear scan; the lists are short.
    for (const char* n : order)
        if (name == n) return true;
    return false;
}

// Method definitions must outlive every function object made from them: built once.
struct Tables {
    std::vector<PyMethodDef> functions;
    std::vector<PyMethodDef> methods;  // Scene's, terminated by a zero entry
    std::string unknown;               // a registered name missing from the order lists
};

const Tables& tables() {
    // Built on the first exec. The registry is read at that moment, so every binding must already
    // be registered.
    static const Tables t = [] {
        Tables t;
        const Registry& reg = registry();
        auto pick = [&](const auto& order, const std::vector<FunctionEntry>& entries,
                        std::vector<PyMethodDef>& out) {
            // The order list decides output order. A listed name with no registry entry is
            // skipped, and a name registered twice appears twice.
            for (const char* name : order)
                for (const FunctionEntry& e : entries)
                    if (name == std::string_view(e.name))
                        out.push_back({e.name, e.fn, METH_FASTCALL | METH_KEYWORDS, e.doc});
        };
        pick(FUNCTION_ORDER, reg.functions, t.functions);
        pick(METHOD_ORDER, reg.methods, t.methods);
        // CPython reads a method table up to the entry whose name is null.
        t.methods.push_back({nullptr, nullptr, 0, nullptr});
        // Only the last unlisted name is kept; any such name makes exec_module fail.
        for (const auto& e : reg.functions)
            if (!listed(FUNCTION_ORDER, e.name)) t.unknown = e.name;
        for (const auto& e : reg.methods)
            if (!listed(METHOD_ORDER, e.name)) t.unknown = e.name;
        for (const auto& e : reg.classes)
            if (!listed(CLASS_ORDER, e.name)) t.unknown = e.name;
        return t;
    }();
    return t;
}

// Takes ownership of obj even on failure. A null obj returns -1, leaving the exception set by
// whatever failed to make it. __all__ is created on the first call.
int add_public(PyObject* module, const char* name, PyObject* obj /* stolen */) {
    PyRef hold(obj);
    if (!hold) return -1;
    PyObject* dict = PyModule_GetDict(module);
    PyObject* all = PyDict_GetItemString(dict, "__all__");
    if (!all) {
        PyRef fresh(PyList_New(0));
        if (!fresh || PyDict_SetItemString(dict, "__all__", fresh.get()) < 0) return -1;
        all = fresh.get();
    }
    PyRef pyname(PyUnicode_FromString(name));
    if (!pyname || PyList_Append(all, pyname.get()) < 0) return -1;
    // PyModule_AddObjectRef takes its own reference; hold drops this one on return.
    return PyModule_AddObjectRef(module, name, hold.get());
}

int exec_module(PyObject* module) {
    if (!PyModule_Check(module)) {
        cast_error(module, "module");
        return -1;
    }
    // Created first, so that raise_internal can use it from here on.
    if (init_internal_error() < 0) return -1;
    const Tables& t = tables();
    if (!t.unknown.empty()) {
        PyErr_Format(PyExc_SystemError, "binding '%s' is not in the public surface",
                     t.unknown.c_str());
        return -1;
    }
    for (const char* cls : CLASS_ORDER) {
        PyObject* type = nullptr;
        if (std::string_view(cls) == "Scene") {
            type = reinterpret_cast<PyObject*>(make_scene_type(const_cast<PyMethodDef*>(t.methods.data())));
        } else {
            for (const ClassEntry& e : registry().classes) {
                if (std::string_view(e.name) != cls) continue;
                type = PyType_FromSpec(e.spec);
                // The registry entry's type pointer gets its own reference.
                if (type) *e.type = reinterpret_cast<PyTypeObject*>(Py_NewRef(type));
                break;
            }
            // A class that fails to build leaves an exception set and reaches add_public, which
            // returns -1.
            if (!type && !PyErr_Occurred()) continue;  // not built yet
        }
        if (add_public(module, cls, type) < 0) return -1;
    }
    // Used as the __module__ of every function.
    PyRef modname(PyUnicode_FromString("_vantrelo_core"));
    if (!modname) return -1;
    for (const PyMethodDef& def : t.functions) {
        PyObject* fn = PyCFunction_NewEx(const_cast<PyMethodDef*>(&def), nullptr, modname.get());
        if (add_public(module, def.ml_name, fn) < 0) return -1;
    }
    return 0;
}

// Where Py_mod_gil exists, the module declares it can run without the GIL.
PyModuleDef_Slot SLOTS[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

// m_size 0: no per-module state, so the shared state lives in globals.
PyModuleDef MODULE = {
    PyModuleDef_HEAD_INIT,
    "_vantrelo_core",
    "",
    0,
    nullptr,
    SLOTS,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

Registry& registry() {
    // Constructed on first call, whatever the order in which translation units are initialised.
    static Registry r;
    return r;
}

}  // namespace py

// Multi-phase init: this returns the definition, and CPython runs exec_module afterwards.
PyMODINIT_FUNC PyInit__vantrelo_core(void) { return PyModuleDef_Init(&py::MODULE); }
