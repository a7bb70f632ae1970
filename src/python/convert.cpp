/*
 * Converts Python arguments into native values for bound functions and builds Python results from
 * native ones. Signature::parse reads a text signature into a qualified name, parameter names and
 * a required count. bind_slots uses that signature to place vectorcall positional and keyword
 * arguments into one slot per parameter, with CPython-style TypeErrors. The convert overloads each
 * turn one object into a scalar, string, double array, byte list, scene reference, colour or
 * point, returning false with a Python exception set on failure. Double arrays are block-copied or
 * borrowed when the object exports native aligned contiguous doubles, and are read item by item
 * otherwise.
 */
#include "python/binding.h"

#include <sys/mman.h>

#include <bit>
#include <cstring>
#include <limits>

namespace py {

// ---------------------------------------------------------------------------------------------
// Signatures

Signature Signature::parse(const char* doc, const char* owner) {
    Signature sig;
    std::string_view d(doc);
    const size_t open = d.find('(');
    std::string_view name = d.substr(0, open);
    sig.qualname = owner ? std::string(owner) + "." + std::string(name) : std::string(name);
    // Split the parameter list at top-level commas; defaults may hold brackets or quotes.
    int depth = 0;
    char quote = 0;
    std::string cur;
    auto flush = [&] {
        size_t b = cur.find_first_not_of(' '), e = cur.find_last_not_of(' ');
        std::string item = b == std::string::npos ? "" : cur.substr(b, e - b + 1);
        cur.clear();
        if (item.empty()) return;
        // A '$' item such as "$self" is not a parameter; it only marks a method, which bind_slots
        // later counts as one extra argument in its messages.
        if (item[0] == '$') {
            sig.method = true;
            return;
        }
        const size_t eq = item.find('=');
        std::string pname = item.substr(0, eq);
        pname.erase(pname.find_last_not_of(' ') + 1);
        // Each parameter without a default sets required to its position plus one, so required
        // ends one past the last such parameter: "f(x, y=0)" gives params {x, y} and required 1.
        if (eq == std::string::npos) sig.required = sig.params.size() + 1;
        sig.params.push_back(pname);
    };
    // Inside quotes every character is copied as is, so a default like "sep=', '" stays one item.
    for (size_t i = open + 1; i < d.size(); ++i) {
        const char ch = d[i];
        if (quote) {
            if (ch == quote) quote = 0;
            cur += ch;
            continue;
        }
        if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '(' || ch == '[' || ch == '{') {
            ++depth;
        } else if (ch == ')' || ch == ']' || ch == '}') {
            // A closing bracket at depth zero ends the parameter list, so the "\n--\n\n" and prose
            // after "Scene(width, height)" are never read.
            if (depth == 0) break;
            --depth;
        } else if (ch == ',' && depth == 0) {
            flush();
            continue;
        }
        cur += ch;
    }
    flush();
    return sig;
}

namespace {

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'" as CPython lists missing arguments.
std::string name_list(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
        // Two names get " and "; three or more get ", " and a final ", and ", so {a, b, c} gives
        // "'a', 'b', and 'c'".
        if (i > 0) s += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        s += "'" + names[i] + "'";
    }
    return s;
}

}  // namespace

// Every slot must be null on entry: a non-null slot means "already given" to the duplicate check
// and "present" to the missing check. Keyword values follow the positional ones in args, as in the
// vectorcall layout.
bool bind_slots(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                PyObject** slots, size_t nslots) {
    const size_t np = sig.params.size();
    if (nslots != np) {
        PyErr_Format(PyExc_SystemError, "%s(): binding declares %zu parameters, signature %zu",
                     sig.qualname.c_str(), nslots, np);
        return false;
    }
    const size_t self = sig.method ? 1 : 0;
    // With np 2, required 1 and a method, nargs 3 gives "takes from 2 to 3 positional arguments
    // but 4 were given".
    if (static_cast<size_t>(nargs) > np) {
        const size_t given = static_cast<size_t>(nargs) + self;
        const size_t lo = sig.required + self, hi = np + self;
        std::string takes = lo == hi ? std::to_string(hi)
                                     : "from " + std::to_string(lo) + " to " + std::to_string(hi);
        PyErr_Format(PyExc_TypeError, "%s() takes %s positional argument%s but %zu %s given",
                     sig.qualname.c_str(), takes.c_str(), hi == 1 && lo == hi ? "" : "s", given,
                     given == 1 ? "was" : "were");
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
    if (kwnames) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            PyObject* key = PyTuple_GET_ITEM(kwnames, k);
            // On failure PyUnicode_AsUTF8 has already set the exception.
            const char* kname = PyUnicode_AsUTF8(key);
            if (!kname) return false;
            size_t idx = np;
            for (size_t j = 0; j < np; ++j)
                if (sig.params[j] == kname) {
                    idx = j;
                    break;
                }
            if (idx == np) {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'",
                             sig.qualname.c_str(), kname);
                return false;
            }
            // This also catches a keyword naming a parameter that was already filled positionally.
            if (slots[idx]) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                             sig.qualname.c_str(), kname);
                return false;
            }
            slots[idx] = args[nargs + k];
        }
    }
    std::vector<std::string> missing;
    // Only the first `required` slots are checked; later slots may stay null for parameters left
    // to their defaults.
    for (size_t j = 0; j < sig.required; ++j)
        if (!slots[j]) missing.push_back(sig.params[j]);
    if (!missing.empty()) {
        PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s",
                     sig.qualname.c_str(), missing.size(), missing.size() == 1 ? "" : "s",
                     name_list(missing).c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scalars

bool convert(PyObject* o, double& out) {
    // An exact float is read directly, without PyFloat_AsDouble's lookup of __float__ or
    // __index__.
    if (PyFloat_CheckExact(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    out = PyFloat_AsDouble(o);
    // -1.0 is also a valid result, so it means failure only when an exception is pending.
    return !(out == -1.0 && PyErr_Occurred());
}

bool convert(PyObject* o, float& out) {
    double d;
    if (!convert(o, d)) return false;
    out = static_cast<float>(d);
    return true;
}

namespace {

constexpr const char* OUT_OF_RANGE = "out of range integral type conversion attempted";

bool overflow() {
    PyErr_SetString(PyExc_OverflowError, OUT_OF_RANGE);
    return false;
}

// Any int (or object with __index__) as a signed 64-bit value; out-of-range is OverflowError.
bool to_i64(PyObject* o, long long& out) {
    // PyNumber_Index accepts ints and objects with __index__ and refuses floats with TypeError.
    PyRef idx(PyNumber_Index(o));
    if (!idx) return false;
    int over = 0;
    // An overflow is reported through the flag, not as an exception, and becomes the same
    // OverflowError text that every integral conversion uses.
    out = PyLong_AsLongLongAndOverflow(idx.get(), &over);
    if (over) return overflow();
    return !(out == -1 && PyErr_Occurred());
}

bool to_u64(PyObject* o, unsigned long long& out) {
    PyRef idx(PyNumber_Index(o));
    if (!idx) return false;
    out = PyLong_AsUnsignedLongLong(idx.get());
    // 2^64 - 1 is a valid result, so the sentinel means failure only when an exception is pending.
    if (out == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        // Negative values and values past 2^64 both land here.
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            return overflow();
        }
        return false;
    }
    return true;
}

template <class T>
bool to_signed(PyObject* o, T& out) {
    long long v;
    if (!to_i64(o, v)) return false;
    // For int32_t, 2^31 passes to_i64 but fails here with OverflowError.
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return overflow();
    out = static_cast<T>(v);
    return true;
}

template <class T>
bool to_unsigned(PyObject* o, T& out) {
    unsigned long long v;
    if (!to_u64(o, v)) return false;
    // For uint8_t, 300 fails here; negative values were already refused by to_u64.
    if (v > std::numeric_limits<T>::max()) return overflow();
    out = static_cast<T>(v);
    return true;
}

}  // namespace

bool convert(PyObject* o, int64_t& out) { return to_signed(o, out); }
bool convert(PyObject* o, int32_t& out) { return to_signed(o, out); }
bool convert(PyObject* o, uint64_t& out) { return to_unsigned(o, out); }
bool convert(PyObject* o, uint32_t& out) { return to_unsigned(o, out); }
bool convert(PyObject* o, uint16_t& out) { return to_unsigned(o, out); }
bool convert(PyObject* o, uint8_t& out) { return to_unsigned(o, out); }

// Only the two singletons are accepted; 0, 1 and other truthy objects raise TypeError.
bool convert(PyObject* o, bool& out) {
    if (o == Py_True) {
        out = true;
        return true;
    }
    if (o == Py_False) {
        out = false;
        return true;
    }
    return cast_error(o, "bool");
}

bool convert(PyObject* o, std::string& out) {
    if (!PyUnicode_Check(o)) return cast_error(o, "str");
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(o, &n);
    if (!s) {
        // Lone surrogates: report as a conversion error of this argument, not a codec error.
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "str is not valid Unicode (it holds a lone surrogate)");
        return false;
    }
    // The length comes from Python, so embedded NUL characters are kept.
    out.assign(s, static_cast<size_t>(n));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Composites

bool check_tuple(PyObject* o, Py_ssize_t n) {
    // Lists are refused. A wrong length is a ValueError, not a TypeError.
    if (!PyTuple_Check(o)) return cast_error(o, "tuple");
    const Py_ssize_t m = PyTuple_GET_SIZE(o);
    if (m != n) {
        PyErr_Format(PyExc_ValueError, "expected tuple of length %zd, but got tuple of length %zd",
                     n, m);
        return false;
    }
    return true;
}

bool refuse_str_as_list(PyObject* o) {
    if (PyUnicode_Check(o)) {
        PyErr_SetString(PyExc_TypeError, "a str cannot be taken as a list of items");
        return false;
    }
    return true;
}

// Used only to size reservations. A failing len() is cleared and gives 0, so conversion still goes
// ahead without a reservation. An object claiming 2**62 items gets 65536.
Py_ssize_t length_hint(PyObject* o) {
    Py_ssize_t n = PySequence_Size(o);
    if (n < 0) {
        PyErr_Clear();
        return 0;
    }
    // A list or tuple holds its items already; any other sequence's __len__ is only the
    // caller's word (2**62 would make the reservation itself fail), so it is believed up to a
    // size that costs little if it is false.
    constexpr Py_ssize_t UNBACKED_HINT_MAX = 1 << 16;
    return PyList_Check(o) || PyTuple_Check(o) ? n : std::min(n, UNBACKED_HINT_MAX);
}

namespace {

// Block copy is safe only when the items are native doubles: another byte order copied as is
// would give garbage numbers, so such arrays take the item-by-item path, which reads them right.
bool native_double_format(const char* fmt) {
    // A null format means unsigned bytes in the buffer protocol, which are not doubles.
    if (!fmt) return false;
    if (fmt[0] == 'd' && fmt[1] == 0) return true;
    const bool little = std::endian::native == std::endian::little;
    const bool native_mark = fmt[0] == '@' || fmt[0] == '=' || (little ? fmt[0] == '<' : (fmt[0] == '>' || fmt[0] == '!'));
    return native_mark && fmt[1] == 'd' && fmt[2] == 0;
}

// A buffer whose bytes are exactly the list of doubles: taken by one block copy or in place.
bool is_native_double_vector(Py_buffer& view) {
    // shape and strides are present because PyBUF_FULL_RO asks for them. A strided slice, a 2-D
    // array or a float32 array fails here and is read item by item.
    return view.shape && view.strides && view.itemsize == 8 && native_double_format(view.format) &&
           reinterpret_cast<uintptr_t>(view.buf) % 8 == 0 && view.ndim == 1 &&
           PyBuffer_IsContiguous(&view, 'C');
}

}  // namespace

void advise_huge_pages(const void* data, size_t bytes) {
    // 2 MiB. Buffers under two huge pages are skipped.
    constexpr uintptr_t HUGE_PAGE = uintptr_t{2} << 20;
    if (bytes < 2 * HUGE_PAGE) return;
    // Only whole huge pages inside the buffer; the kernel may ignore the advice.
    const auto start = reinterpret_cast<uintptr_t>(data);
    // Start rounds up and end rounds down: 5 MiB at address 0x1000 gives lo = 2 MiB and hi = 4
    // MiB, so one huge page is advised. The madvise result is ignored.
    const uintptr_t lo = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t hi = (start + bytes) & ~(HUGE_PAGE - 1);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
}

bool convert(PyObject* o, F64Data& out) {
    // On the item path, a failed item leaves the items read before it in out.v.
    out.v.clear();
    Py_buffer view;
    if (PyObject_GetBuffer(o, &view, PyBUF_FULL_RO) == 0) {
        if (is_native_double_vector(view)) {
            // One pass: a C-contiguous buffer is its own block copy, and resize() would first
            // zero every page only to overwrite it.
            const auto* p = static_cast<const double*>(view.buf);
            const auto n = static_cast<size_t>(view.len / view.itemsize);
            out.v.reserve(n);
            // The advice covers the reserved block before assign first touches its pages.
            advise_huge_pages(out.v.data(), n * sizeof(double));
            out.v.assign(p, p + n);
            PyBuffer_Release(&view);
            return true;
        }
        // A buffer of other items, such as int64, is released and read item by item below.
        PyBuffer_Release(&view);
    } else {
        // Not exporting a buffer is not an error here, so the exception is cleared.
        PyErr_Clear();
    }
    // A str is a Python sequence, so it must be refused before the sequence check.
    if (!refuse_str_as_list(o)) return false;
    if (!PySequence_Check(o)) return cast_error(o, "Sequence");
    if (Py_ssize_t n = length_hint(o); n > 0) out.v.reserve(static_cast<size_t>(n));
    return for_each_item(o, [&](PyObject* it) {
        double d;
        // Each item goes through the double converter, so ints and objects with __float__ are
        // accepted.
        if (!convert(it, d)) return false;
        out.v.push_back(d);
        return true;
    });
}

bool convert(PyObject* o, F64View& out) {
    // Releases the view held from an earlier conversion into the same F64View, so reuse does not
    // keep an old export alive.
    if (out.borrowed) PyBuffer_Release(&out.view);
    out.borrowed = false;
    // Copying a large array costs more than most kernels that read it (page faults on the fresh
    // block dominate), so the fast-path buffer is read where it lies.
    if (PyObject_GetBuffer(o, &out.view, PyBUF_FULL_RO) == 0) {
        if (is_native_double_vector(out.view)) {
            // The view keeps the exporter's memory in place until it is released.
            out.borrowed = true;
            return true;
        }
        PyBuffer_Release(&out.view);
    } else {
        PyErr_Clear();
    }
    // Otherwise the values are copied into out.owned.
    return convert(o, out.owned);
}

bool convert(PyObject* o, ByteList& out) {
    out.v.clear();
    if (PyBytes_Check(o)) {
        const auto* p = reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(o));
        out.v.assign(p, p + PyBytes_GET_SIZE(o));
        return true;
    }
    if (PyByteArray_Check(o)) {
        // Read through a buffer export: it holds the array's size and storage while the bytes
        // are copied, also where another thread could resize it.
        Py_buffer view;
        // On failure the exception from PyObject_GetBuffer stays set.
        if (PyObject_GetBuffer(o, &view, PyBUF_SIMPLE) < 0) return false;
        const auto* p = static_cast<const uint8_t*>(view.buf);
        out.v.assign(p, p + view.len);
        PyBuffer_Release(&view);
        return true;
    }
    // Any other object goes to the converter for out.v's type.
    return convert(o, out.v);
}

bool convert(PyObject* o, SceneRef& out) {
    if (!PyObject_TypeCheck(o, scene_type())) return cast_error(o, "Scene");
    // PyRef takes over the new reference, so the SceneRef keeps the scene alive. Subclasses pass
    // the type check.
    Py_INCREF(o);
    out.ref = PyRef(o);
    return true;
}

bool convert(PyObject* o, core::Color& out) {
    if (!check_tuple(o, 4)) return false;
    // Each field uses the converter for its own type. Conversion stops at the first failure, and
    // the fields before it are already written.
    return convert(PyTuple_GET_ITEM(o, 0), out.r) && convert(PyTuple_GET_ITEM(o, 1), out.g) &&
           convert(PyTuple_GET_ITEM(o, 2), out.b) && convert(PyTuple_GET_ITEM(o, 3), out.a);
}

bool convert(PyObject* o, core::Point& out) {
    if (!check_tuple(o, 2)) return false;
    return convert(PyTuple_GET_ITEM(o, 0), out.x) && convert(PyTuple_GET_ITEM(o, 1), out.y);
}

// ---------------------------------------------------------------------------------------------
// Results

PyObject* to_py(std::string_view s) {
    // Fails with a Python exception if the bytes are not valid UTF-8.
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

PyObject* to_py(std::span<const uint8_t> bytes) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<Py_ssize_t>(bytes.size()));
}

PyObject* to_py(const core::Color& c) {
    // Builds a 4-tuple of ints.
    return Py_BuildValue("(iiii)", c.r, c.g, c.b, c.a);
}

}  // namespace py
