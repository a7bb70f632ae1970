// The binding toolkit every bind_*.cpp uses: argument binding by text signature, conversions,
// results, errors, the interpreter lock and the Scene object. A binding reads as
//
//     PyObject* nice_ticks(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
//         static const Signature sig = Signature::parse(NICE_TICKS_DOC);
//         double vmin, vmax; int64_t max_ticks = 7;           // defaults live in the locals
//         if (!parse_args(sig, args, nargs, kw, vmin, vmax, max_ticks)) return nullptr;
//         auto r = without_gil([&] { return layout::nice_ticks(vmin, vmax, max_ticks); });
//         return to_py(r);
//     }
//     VT_REGISTER_FUNCTION(nice_ticks, NICE_TICKS_DOC);
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/borrow.h"
#include "core/build.h"
#include "base/result.h"
#include "core/scene.h"

namespace py {

using FastKwFn = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// ---------------------------------------------------------------------------------------------
// Owned references

struct PyRef {
    PyObject* p = nullptr;
    PyRef() = default;
    explicit PyRef(PyObject* o) : p(o) {}  // steals
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyRef(PyRef&& o) noexcept : p(o.p) { o.p = nullptr; }
    PyRef& operator=(PyRef&& o) noexcept {
        std::swap(p, o.p);
        return *this;
    }
    ~PyRef() { Py_XDECREF(p); }
    PyObject* get() const { return p; }
    PyObject* release() {
        PyObject* r = p;
        p = nullptr;
        return r;
    }
    explicit operator bool() const { return p != nullptr; }
};

// ---------------------------------------------------------------------------------------------
// Errors

// Raises `e` as its Python type (ValueError unless the kind says otherwise); returns nullptr.
PyObject* raise(const Error& e);
// Raises the module's internal-error exception (derived from BaseException).
PyObject* raise_internal(std::string_view message);
// Creates that exception class; called once from the module's exec step, so that no thread
// ever waits on a lazy initialisation while holding the interpreter lock. -1 with an error set
// on failure.
int init_internal_error();
// The cast error: "'int' object is not an instance of 'tuple'".
bool cast_error(PyObject* value, const char* expected);

// Runs a binding body, turning C++ exceptions into Python ones: nothing C++ crosses into CPython.
template <class F>
PyObject* guarded(F&& f) noexcept {
    try {
        return f();
    } catch (const InternalFault& e) {
        return raise_internal(e.message);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        return raise_internal(e.what());
    } catch (...) {
        return raise_internal("unknown internal fault");
    }
}

template <FastKwFn F>
PyObject* wrapped(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kwnames) noexcept {
    return guarded([&] { return F(self, args, nargs, kwnames); });
}

// The same guard for type slots: attribute getters and repr.
template <PyObject* (*F)(PyObject*, void*)>
PyObject* guarded_getter(PyObject* self, void* closure) noexcept {
    return guarded([&] { return F(self, closure); });
}
template <PyObject* (*F)(PyObject*)>
PyObject* guarded_unary(PyObject* self) noexcept {
    return guarded([&] { return F(self); });
}

// Releases the interpreter lock around f; the lock is back before f's result (or exception) is
// seen by the caller. f must not touch any Python object.
template <class F>
decltype(auto) without_gil(F&& f) {
    struct Restore {
        PyThreadState* state;
        ~Restore() { PyEval_RestoreThread(state); }
    } restore{PyEval_SaveThread()};
    return f();
}

// ---------------------------------------------------------------------------------------------
// Signatures and argument binding

// Parameters read from a docstring's text signature ("name($self, a, b=1)\n--\n\n...").
struct Signature {
    std::string qualname;             // "nice_ticks" or "Scene.add_path", for error messages
    std::vector<std::string> params;  // without $self
    size_t required = 0;              // leading parameters without a default
    bool method = false;              // counts self in CPython's "takes N positional" wording

    static Signature parse(const char* doc, const char* owner = nullptr);
};

// Binds positional and keyword arguments to parameter slots with CPython's messages for
// missing, unexpected, duplicated and surplus arguments. Absent optional slots stay nullptr.
bool bind_slots(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                PyObject** slots, size_t nslots);

// Re-raises a TypeError from converting parameter `name` as "argument 'name': <message>".
void prefix_type_error(const std::string& name);

// ---------------------------------------------------------------------------------------------
// Conversions: convert(obj, out) returns false with a Python exception set.

// A float64 array argument: buffer fast path, then the sequence path.
struct F64Data {
    std::vector<double> v;
    size_t size() const { return v.size(); }
    const double* data() const { return v.data(); }
    double operator[](size_t i) const { return v[i]; }
    std::span<const double> span() const { return v; }
};

// A float64 array argument read in place where possible: a 1-D native contiguous float64 buffer
// is borrowed (the export also stops the owner from resizing it during the call); anything else
// is converted as F64Data. Values are the same either way. Must be destroyed with the lock held.
struct F64View {
    Py_buffer view{};
    bool borrowed = false;
    F64Data owned;

    F64View() = default;
    F64View(const F64View&) = delete;
    F64View& operator=(const F64View&) = delete;
    ~F64View() {
        if (borrowed) PyBuffer_Release(&view);
    }
    std::span<const double> span() const {
        if (!borrowed) return owned.span();
        return {static_cast<const double*>(view.buf), static_cast<size_t>(view.len) / 8};
    }
};

// bytes, bytearray, or a sequence of ints 0..255.
struct ByteList {
    std::vector<uint8_t> v;
};

struct SceneObject;

// A Scene argument; holds a strong reference for as long as the native call runs.
struct SceneRef {
    PyRef ref;
    SceneObject* get() const { return reinterpret_cast<SceneObject*>(ref.get()); }
};

bool convert(PyObject* o, double& out);
bool convert(PyObject* o, float& out);
bool convert(PyObject* o, int64_t& out);
bool convert(PyObject* o, int32_t& out);
bool convert(PyObject* o, uint64_t& out);
bool convert(PyObject* o, uint32_t& out);
bool convert(PyObject* o, uint16_t& out);
bool convert(PyObject* o, uint8_t& out);
bool convert(PyObject* o, bool& out);
bool convert(PyObject* o, std::string& out);
bool convert(PyObject* o, F64Data& out);
bool convert(PyObject* o, F64View& out);
bool convert(PyObject* o, ByteList& out);
bool convert(PyObject* o, SceneRef& out);
bool convert(PyObject* o, core::Color& out);  // (r, g, b, a) tuple of ints 0..255
bool convert(PyObject* o, core::Point& out);  // (x, y) tuple of floats

// Composite conversions, declared up front so that they nest in any order.
template <class T>
bool convert(PyObject* o, std::vector<T>& out);
template <class T>
bool convert(PyObject* o, std::optional<T>& out);
template <class T, size_t N>
bool convert(PyObject* o, std::array<T, N>& out);
template <class... T>
bool convert(PyObject* o, std::tuple<T...>& out);

// Fixed tuple check: a tuple (or subclass) of exactly n items.
bool check_tuple(PyObject* o, Py_ssize_t n);

// Refuses a str where a list is expected; false with the TypeError set.
bool refuse_str_as_list(PyObject* o);

// Iterates any sequence except str, calling item(PyObject*) -> bool for each item.
template <class F>
bool for_each_item(PyObject* o, F&& item) {
    if (!refuse_str_as_list(o)) return false;
    if (PyList_Check(o) || PyTuple_Check(o)) {
        // Fast path over the item array; re-read the size since conversions may run Python code.
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(o); ++i) {
#if PY_VERSION_HEX >= 0x030D0000
            // Without the interpreter lock another thread may shrink the list between the size
            // and the read: take the item as a strong reference in one step.
            PyObject* it = PyList_Check(o) ? PyList_GetItemRef(o, i)
                                           : Py_NewRef(PyTuple_GET_ITEM(o, i));
            if (!it) return false;
#else
            PyObject* it = Py_NewRef(PySequence_Fast_GET_ITEM(o, i));
#endif
            bool ok = item(it);
            Py_DECREF(it);
            if (!ok) return false;
        }
        return true;
    }
    if (!PySequence_Check(o)) return cast_error(o, "Sequence");
    PyRef iter(PyObject_GetIter(o));
    if (!iter) return false;
    while (PyObject* it = PyIter_Next(iter.get())) {
        PyRef hold(it);
        if (!item(it)) return false;
    }
    return !PyErr_Occurred();
}

// Capacity hint for a sequence; 0 when the length query fails (the failure is discarded).
Py_ssize_t length_hint(PyObject* o);

// Asks the kernel to back a large, not yet touched buffer with huge pages. Filling 80 MB page by
// page costs several times the copy itself on these machines; below 4 MB it does nothing.
void advise_huge_pages(const void* data, size_t bytes);

template <class T>
bool convert(PyObject* o, std::vector<T>& out) {
    out.clear();
    if (!refuse_str_as_list(o)) return false;
    if (Py_ssize_t n = length_hint(o); n > 0) out.reserve(static_cast<size_t>(n));
    return for_each_item(o, [&](PyObject* it) {
        T v{};
        if (!convert(it, v)) return false;
        out.push_back(std::move(v));
        return true;
    });
}

template <class T>
bool convert(PyObject* o, std::optional<T>& out) {
    if (o == Py_None) {
        out.reset();
        return true;
    }
    T v{};
    if (!convert(o, v)) return false;
    out = std::move(v);
    return true;
}

template <class T, size_t N>
bool convert(PyObject* o, std::array<T, N>& out) {
    if (!check_tuple(o, N)) return false;
    for (size_t i = 0; i < N; ++i)
        if (!convert(PyTuple_GET_ITEM(o, i), out[i])) return false;
    return true;
}

template <class... T>
bool convert(PyObject* o, std::tuple<T...>& out) {
    if (!check_tuple(o, sizeof...(T))) return false;
    return std::apply(
        [&](auto&... items) {
            Py_ssize_t i = 0;
            return (convert(PyTuple_GET_ITEM(o, i++), items) && ...);
        },
        out);
}

template <class... T>
bool parse_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                T&... outs) {
    PyObject* slots[sizeof...(T) > 0 ? sizeof...(T) : 1] = {};
    if (!bind_slots(sig, args, nargs, kwnames, slots, sizeof...(T))) return false;
    [[maybe_unused]] size_t i = 0;
    [[maybe_unused]] auto one = [&](auto& out) {
        PyObject* o = slots[i];
        const size_t idx = i++;
        if (o == nullptr) return true;  // omitted: keeps the caller's default
        if (convert(o, out)) return true;
        prefix_type_error(sig.params[idx]);
        return false;
    };
    return (one(outs) && ...);
}

// ---------------------------------------------------------------------------------------------
// Results: new references, nullptr with an exception set on failure.

inline PyObject* to_py(double v) { return PyFloat_FromDouble(v); }
inline PyObject* to_py(float v) { return PyFloat_FromDouble(v); }
inline PyObject* to_py(bool v) { return PyBool_FromLong(v); }
inline PyObject* to_py(int64_t v) { return PyLong_FromLongLong(v); }
inline PyObject* to_py(int32_t v) { return PyLong_FromLong(v); }
inline PyObject* to_py(uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
inline PyObject* to_py(uint32_t v) { return PyLong_FromUnsignedLong(v); }
inline PyObject* to_py(uint8_t v) { return PyLong_FromLong(v); }
PyObject* to_py(std::string_view s);
inline PyObject* to_py(const std::string& s) { return to_py(std::string_view(s)); }
inline PyObject* to_py(const char* s) { return to_py(std::string_view(s)); }
PyObject* to_py(std::span<const uint8_t> bytes);  // bytes
inline PyObject* to_py(const std::vector<uint8_t>& b) { return to_py(std::span<const uint8_t>(b)); }
inline PyObject* to_py(std::nullopt_t) { Py_RETURN_NONE; }
PyObject* to_py(const core::Color& c);  // (r, g, b, a)
template <class T>
PyObject* to_py(const std::optional<T>& v);
template <class T>
PyObject* to_py(const std::vector<T>& items);
template <class T, size_t N>
PyObject* to_py(const std::array<T, N>& items);
template <class... T>
PyObject* to_py(const std::tuple<T...>& items);
template <class T>
PyObject* to_py(const Result<T>& r);

template <class T>
PyObject* to_py(const std::optional<T>& v) {
    if (!v) Py_RETURN_NONE;
    return to_py(*v);
}

template <class T>
PyObject* to_py(const std::vector<T>& items) {
    PyRef list(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        PyObject* o = to_py(items[i]);
        if (!o) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), o);
    }
    return list.release();
}

template <class T, size_t N>
PyObject* to_py(const std::array<T, N>& items) {
    PyRef t(PyTuple_New(N));
    if (!t) return nullptr;
    for (size_t i = 0; i < N; ++i) {
        PyObject* o = to_py(items[i]);
        if (!o) return nullptr;
        PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), o);
    }
    return t.release();
}

template <class... T>
PyObject* to_py(const std::tuple<T...>& items) {
    PyRef t(PyTuple_New(sizeof...(T)));
    if (!t) return nullptr;
    bool ok = std::apply(
        [&](const auto&... v) {
            Py_ssize_t i = 0;
            return ((([&] {
                         PyObject* o = to_py(v);
                         if (!o) return false;
                         PyTuple_SET_ITEM(t.get(), i++, o);
                         return true;
                     })()) &&
                    ...);
        },
        items);
    return ok ? t.release() : nullptr;
}

// Result<T> -> value or raised error.
template <class T>
PyObject* to_py(const Result<T>& r) {
    if (!r) return raise(r.error());
    if constexpr (std::is_void_v<T>) {
        Py_RETURN_NONE;
    } else {
        return to_py(*r);
    }
}

// ---------------------------------------------------------------------------------------------
// The Scene object

struct SceneObject {
    PyObject_HEAD
    core::Scene scene;
    core::GroupStack groups;
    core::BorrowFlag borrow;
};

PyTypeObject* scene_type();
// Creates the Scene class with the given (zero-terminated) methods; called once by the module.
PyTypeObject* make_scene_type(PyMethodDef* methods);

// Appends a node to the innermost open group, or to the root when none is open.
void append_node(SceneObject* s, core::Node node);

// Holds a scene's borrow flag for the life of the object; check ok() right after construction
// (false means the RuntimeError is set).
class Borrow {
  public:
    enum Mode { Shared, Exclusive };
    Borrow(SceneObject* s, Mode m);
    ~Borrow();
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    bool ok() const { return held_; }

  private:
    SceneObject* scene_;
    Mode mode_;
    bool held_ = false;
};

// ---------------------------------------------------------------------------------------------
// Registration. Each bind_*.cpp registers its functions, Scene methods and classes with a
// static VT_REGISTER_* line; the module adds them in the fixed order of the public surface.

struct FunctionEntry {
    const char* name;
    PyCFunction fn;  // a wrapped FastKwFn
    const char* doc;
};

struct ClassEntry {
    const char* name;
    PyType_Spec* spec;
    PyTypeObject** type;  // receives the created type
};

struct Registry {
    std::vector<FunctionEntry> functions;
    std::vector<FunctionEntry> methods;  // of Scene
    std::vector<ClassEntry> classes;
};

Registry& registry();

inline bool register_function(const FunctionEntry& e) {
    registry().functions.push_back(e);
    return true;
}
inline bool register_method(const FunctionEntry& e) {
    registry().methods.push_back(e);
    return true;
}
inline bool register_class(const ClassEntry& e) {
    registry().classes.push_back(e);
    return true;
}

#define VT_CONCAT2(a, b) a##b
#define VT_CONCAT(a, b) VT_CONCAT2(a, b)
#define VT_REGISTER_FUNCTION(fn, doc)                                                        \
    static const bool VT_CONCAT(vt_reg_, __LINE__) = ::py::register_function(               \
        {#fn, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&::py::wrapped<fn>)), \
         doc})
#define VT_REGISTER_METHOD(fn, doc)                                                          \
    static const bool VT_CONCAT(vt_reg_, __LINE__) = ::py::register_method(                 \
        {#fn, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&::py::wrapped<fn>)), \
         doc})

}  // namespace py
