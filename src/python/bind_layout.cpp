// Ticks and figure layout: nice_ticks, solve_layout and the immutable result classes Rect,
// AxesLayout and Layout, which only solve_layout builds.
#include "python/binding.h"

#include <charconv>
#include <new>

#include "layout/layout.h"

namespace py {

namespace {

constexpr const char* NICE_TICKS_DOC =
    "nice_ticks(vmin, vmax, max_ticks=7)\n--\n\n"
    "Nice tick positions for the interval between vmin and vmax (in either order) and their "
    "labels, as a list of (value, label) pairs in ascending order. Steps are 1, 2, 2.5 or 5 "
    "times a power of ten, at most max(max_ticks, 2) ticks; labels are fixed-point with one "
    "decimal count for all ticks and never use an exponent.";

constexpr const char* SOLVE_LAYOUT_DOC =
    "solve_layout(width, height, nrows, ncols, cells, outer_margin=5.0, hspace=0.0, wspace=0.0, "
    "suptitle_h=0.0, legend_w=0.0, spans=None, width_ratios=None, height_ratios=None)\n--\n\n"
    "Place every axes of an nrows x ncols grid figure with its title, label, tick-label and "
    "colorbar bands, plus the suptitle band and the legend column. cells holds one 9-tuple of "
    "band sizes per axes (title_h, xlabel_h, ylabel_w, x_tick_h, y_tick_w, cbar_w, cbar_h, "
    "y_tick_min_w, right_w); spans, when given, lists (row, col, rowspan, colspan) blocks, one "
    "axes each. Lengths are points, y down. Returns a Layout.";

constexpr const char* RECT_DOC =
    "An axis-aligned rectangle `(x, y, w, h)` returned by [`solve_layout`].";
constexpr const char* AXES_LAYOUT_DOC = "Computed rectangles for one axes.";
constexpr const char* LAYOUT_DOC = "The full solved figure layout.";

// Starts null. make_value checks it and raises, so creating an instance before registration never
// dereferences null.
PyTypeObject* RECT_TYPE = nullptr;
PyTypeObject* AXES_LAYOUT_TYPE = nullptr;
PyTypeObject* LAYOUT_TYPE = nullptr;

// Object layout shared by all three classes: the standard Python header followed by one C++ value.
// Each type's basic size is sizeof this struct.
template <class T>
struct ValueObject {
    PyObject_HEAD
    T value;
};

// Reads the C++ value from an instance. This is valid only when self's type was made from the spec
// with the matching T.
template <class T>
const T& value_of(PyObject* self) {
    return reinterpret_cast<ValueObject<T>*>(self)->value;
}

// Instances are made only here: the types have no constructor visible to Python.
template <class T>
PyObject* make_value(PyTypeObject* type, T v) {
    if (!type) return raise_internal("layout classes are not initialised");
    // tp_alloc returns raw storage with no T constructed in it. The value is therefore built with
    // placement new below and destroyed by hand in value_dealloc.
    PyObject* self = type->tp_alloc(type, 0);
    if (!self) return nullptr;
    new (&reinterpret_cast<ValueObject<T>*>(self)->value) T(std::move(v));
    return self;
}

template <class T>
void value_dealloc(PyObject* self) {
    // Runs the destructor that pairs with make_value's placement new, before the storage is freed.
    reinterpret_cast<ValueObject<T>*>(self)->value.~T();
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    // Types made from a spec are heap types, and each instance holds a reference to its type. That
    // reference is dropped here, after the memory is freed.
    Py_DECREF(type);
}

PyObject* new_rect(const layout::Rect& r) {
    return make_value(RECT_TYPE, r);
}

// ---------------------------------------------------------------------------------------------
// Rect

template <double layout::Rect::*F>
PyObject* rect_field(PyObject* self, void*) {
    // One getter body serves x, y, w and h; F is the member pointer that picks the field.
    return PyFloat_FromDouble(value_of<layout::Rect>(self).*F);
}

PyObject* rect_x1(PyObject* self, void*) {
    const auto& r = value_of<layout::Rect>(self);
    // The edge is derived, not stored: x=10 and w=30 give x1=40.
    return PyFloat_FromDouble(r.x + r.w);
}

PyObject* rect_y1(PyObject* self, void*) {
    const auto& r = value_of<layout::Rect>(self);
    return PyFloat_FromDouble(r.y + r.h);
}

PyObject* rect_repr(PyObject* self) {
    const auto& r = value_of<layout::Rect>(self);
    std::string s = "Rect(";
    const std::pair<const char*, double> parts[] = {
        {"x=", r.x}, {", y=", r.y}, {", w=", r.w}, {", h=", r.h}};
    for (const auto& [name, v] : parts) {
        // In fixed format with 2 decimals, the longest finite double needs 309 digits plus sign,
        // point and two decimals, 313 characters, which fits the buffer.
        char buf[400];  // 309 integer digits at most
        // to_chars writes no terminator. res.ptr marks the end, so the append copies buf up to
        // res.ptr; for example, 1.5 is written as 1.50.
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
        s.append(name).append(buf, res.ptr);
    }
    s.append(")");
    return to_py(s);
}

// Every setter is null, so each attribute is read-only from Python.
PyGetSetDef RECT_GETSET[] = {
    {"x", &guarded_getter<&rect_field<&layout::Rect::x>>, nullptr, "left edge", nullptr},
    {"y", &guarded_getter<&rect_field<&layout::Rect::y>>, nullptr, "top edge", nullptr},
    {"w", &guarded_getter<&rect_field<&layout::Rect::w>>, nullptr, "width", nullptr},
    {"h", &guarded_getter<&rect_field<&layout::Rect::h>>, nullptr, "height", nullptr},
    {"x1", &guarded_getter<&rect_x1>, nullptr, "right edge, x + w", nullptr},
    {"y1", &guarded_getter<&rect_y1>, nullptr, "bottom edge, y + h", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot RECT_SLOTS[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&value_dealloc<layout::Rect>)},
    {Py_tp_repr, reinterpret_cast<void*>(&guarded_unary<&rect_repr>)},
    {Py_tp_getset, RECT_GETSET},
    {Py_tp_doc, const_cast<char*>(RECT_DOC)},
    {0, nullptr},
};

// Instantiation is disallowed, so Python code cannot call Rect() or the other two classes;
// instances come only from make_value. The immutable flag also blocks setting attributes on the
// types themselves.
constexpr unsigned VALUE_FLAGS =
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION;

// The basic size is the ValueObject, so tp_alloc reserves room for the C++ value.
PyType_Spec RECT_SPEC = {"_vantrelo_core.Rect", sizeof(ValueObject<layout::Rect>), 0, VALUE_FLAGS,
                         RECT_SLOTS};

// ---------------------------------------------------------------------------------------------
// AxesLayout

template <layout::Rect layout::AxesLayout::*F>
PyObject* axes_rect(PyObject* self, void*) {
    // Each access builds a new Rect copy, so two reads give distinct but equal objects.
    return new_rect(value_of<layout::AxesLayout>(self).*F);
}

PyGetSetDef AXES_LAYOUT_GETSET[] = {
    {"cell", &guarded_getter<&axes_rect<&layout::AxesLayout::cell>>, nullptr, "the grid block",
     nullptr},
    {"plot", &guarded_getter<&axes_rect<&layout::AxesLayout::plot>>, nullptr, "the data area",
     nullptr},
    {"title", &guarded_getter<&axes_rect<&layout::AxesLayout::title>>, nullptr, "title band",
     nullptr},
    {"xlabel", &guarded_getter<&axes_rect<&layout::AxesLayout::xlabel>>, nullptr, "x-label band",
     nullptr},
    {"ylabel", &guarded_getter<&axes_rect<&layout::AxesLayout::ylabel>>, nullptr, "y-label band",
     nullptr},
    {"x_tick", &guarded_getter<&axes_rect<&layout::AxesLayout::x_tick>>, nullptr,
     "x-tick-label band", nullptr},
    {"y_tick", &guarded_getter<&axes_rect<&layout::AxesLayout::y_tick>>, nullptr,
     "y-tick-label band", nullptr},
    {"cbar", &guarded_getter<&axes_rect<&layout::AxesLayout::cbar>>, nullptr, "colorbar", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot AXES_LAYOUT_SLOTS[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&value_dealloc<layout::AxesLayout>)},
    {Py_tp_getset, AXES_LAYOUT_GETSET},
    {Py_tp_doc, const_cast<char*>(AXES_LAYOUT_DOC)},
    {0, nullptr},
};

PyType_Spec AXES_LAYOUT_SPEC = {"_vantrelo_core.AxesLayout",
                                sizeof(ValueObject<layout::AxesLayout>), 0, VALUE_FLAGS,
                                AXES_LAYOUT_SLOTS};

// ---------------------------------------------------------------------------------------------
// Layout

PyObject* layout_axes(PyObject* self, void*) {
    // Builds a fresh list of new AxesLayout copies on each access, so every read of layout.axes
    // copies every entry again.
    const auto& axes = value_of<layout::Layout>(self).axes;
    PyRef list(PyList_New(static_cast<Py_ssize_t>(axes.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < axes.size(); ++i) {
        PyObject* o = make_value(AXES_LAYOUT_TYPE, axes[i]);
        if (!o) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), o);
    }
    return list.release();
}

PyObject* layout_suptitle(PyObject* self, void*) {
    return new_rect(value_of<layout::Layout>(self).suptitle);
}

PyObject* layout_legend(PyObject* self, void*) {
    return new_rect(value_of<layout::Layout>(self).legend);
}

PyGetSetDef LAYOUT_GETSET[] = {
    {"axes", &guarded_getter<&layout_axes>, nullptr, "one AxesLayout per axes, in solving order",
     nullptr},
    {"suptitle", &guarded_getter<&layout_suptitle>, nullptr, "the figure title band", nullptr},
    {"legend", &guarded_getter<&layout_legend>, nullptr, "the legend column", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot LAYOUT_SLOTS[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&value_dealloc<layout::Layout>)},
    {Py_tp_getset, LAYOUT_GETSET},
    {Py_tp_doc, const_cast<char*>(LAYOUT_DOC)},
    {0, nullptr},
};

PyType_Spec LAYOUT_SPEC = {"_vantrelo_core.Layout", sizeof(ValueObject<layout::Layout>), 0,
                           VALUE_FLAGS, LAYOUT_SLOTS};

// These are namespace-scope constants, so the registrations run during this file's static
// initialisation. The bool values themselves are not read in this file.
const bool RECT_REGISTERED = register_class({"Rect", &RECT_SPEC, &RECT_TYPE});
const bool AXES_LAYOUT_REGISTERED =
    register_class({"AxesLayout", &AXES_LAYOUT_SPEC, &AXES_LAYOUT_TYPE});
const bool LAYOUT_REGISTERED = register_class({"Layout", &LAYOUT_SPEC, &LAYOUT_TYPE});

// ---------------------------------------------------------------------------------------------
// Functions

PyObject* nice_ticks(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(NICE_TICKS_DOC);
    double vmin, vmax;
    // The default of 7 matches max_ticks=7 in the docstring. vmin and vmax are required arguments,
    // so they need no initial value.
    uint64_t max_ticks = 7;
    if (!parse_args(sig, args, nargs, kw, vmin, vmax, max_ticks)) return nullptr;
    const std::vector<layout::Tick> ticks = layout::nice_ticks(vmin, vmax, max_ticks);
    std::vector<std::tuple<double, std::string>> out;
    out.reserve(ticks.size());
    // Tick records are copied into (value, label) tuples so that to_py can build the list of
    // pairs.
    for (const auto& t : ticks) out.emplace_back(t.value, t.label);
    return to_py(out);
}
VT_REGISTER_FUNCTION(nice_ticks, NICE_TICKS_DOC);

PyObject* solve_layout(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(SOLVE_LAYOUT_DOC);
    layout::FigureSpec spec;
    // The nine band sizes arrive as a plain array and are copied into the cell records in
    // docstring order, title_h first and right_w last.
    std::vector<std::array<double, 9>> cells;
    // Kept apart from spec so that None and an empty list stay distinct.
    std::optional<std::vector<std::array<uint64_t, 4>>> spans;
    if (!parse_args(sig, args, nargs, kw, spec.width, spec.height, spec.nrows, spec.ncols, cells,
                    spec.outer_margin, spec.hspace, spec.wspace, spec.suptitle_h, spec.legend_w,
                    spans, spec.width_ratios, spec.height_ratios))
        return nullptr;
    spec.cells.reserve(cells.size());
    for (const auto& c : cells)
        spec.cells.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]});
    if (spans) {
        // The optional is engaged even for an empty list, so spans=[] reaches the solver as an
        // empty list rather than as absent.
        spec.spans.emplace();
        spec.spans->reserve(spans->size());
        // Each (row, col, rowspan, colspan) tuple maps to one span record, field by field.
        for (const auto& s : *spans) spec.spans->push_back({s[0], s[1], s[2], s[3]});
    }
    Result<layout::Layout> solved = layout::solve_layout(spec);
    if (!solved) return raise(solved.error());
    // The solved layout is moved into the new Layout object, which avoids copying its axes vector.
    return make_value(LAYOUT_TYPE, std::move(*solved));
}
VT_REGISTER_FUNCTION(solve_layout, SOLVE_LAYOUT_DOC);

}  // namespace

}  // namespace py
