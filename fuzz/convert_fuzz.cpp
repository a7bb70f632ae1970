// The argument converters and the argument binder on Python objects built from bytes: ints of any
// size, floats (NaN, infinities), str, bytes, bytearray, typed and shaped memoryviews, None, bools
// and nested tuples and lists. A conversion must either succeed or fail with an exception set,
// never both, never neither.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "python/binding.h"

namespace {

PyObject* make_object(FuzzedDataProvider& in, int depth);

PyObject* make_sequence(FuzzedDataProvider& in, int depth, bool tuple) {
    // Sequences below depth 3 hold up to five items; deeper ones at most one, which keeps nested
    // inputs small.
    const Py_ssize_t n = in.ConsumeIntegralInRange<Py_ssize_t>(0, depth > 2 ? 1 : 5);
    PyObject* seq = tuple ? PyTuple_New(n) : PyList_New(n);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = make_object(in, depth + 1);
        if (tuple) {
            // SET_ITEM takes over the new reference, so the item is not released here.
            PyTuple_SET_ITEM(seq, i, item);
        } else {
            PyList_SET_ITEM(seq, i, item);
        }
    }
    return seq;
}

PyObject* make_memoryview(FuzzedDataProvider& in) {
    // Plain, byte-order-prefixed and integer formats, so converters see both double views and
    // other element types.
    static const char* const FORMATS[] = {"d", "f", "B", "b", "q", "<d", ">d", "=d", "@d", "i"};
    const char* fmt = FORMATS[in.ConsumeIntegralInRange<size_t>(0, std::size(FORMATS) - 1)];
    const auto raw = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<size_t>(0, 64));
    py::PyRef bytes(PyBytes_FromStringAndSize(raw.data(), static_cast<Py_ssize_t>(raw.size())));
    // The view keeps its own reference to the buffer it exports, so bytes may be released when
    // this function returns.
    py::PyRef view(PyMemoryView_FromObject(bytes.get()));
    if (!view) return nullptr;
    // Casts fail for lengths that do not divide; the untyped view is then used as it is.
    const int shape = in.ConsumeIntegralInRange<int>(0, 2);
    // shape 0 casts to a flat view; 1 or 2 casts to a shape x 1 view, e.g. "d" over 16 bytes with
    // shape 2 gives a 2 x 1 view of doubles, while 8 bytes fail the cast.
    PyObject* cast = shape == 0 ? PyObject_CallMethod(view.get(), "cast", "s", fmt)
                                : PyObject_CallMethod(view.get(), "cast", "s(nn)", fmt,
                                                      Py_ssize_t{shape}, Py_ssize_t{1});
    if (!cast) {
        PyErr_Clear();
        return view.release();
    }
    return cast;
}

PyObject* make_object(FuzzedDataProvider& in, int depth) {
    PyObject* o = nullptr;
    // Past depth 3 only the scalar cases 0 to 6 remain, so memoryviews and nested sequences stop
    // there and recursion ends.
    switch (in.ConsumeIntegralInRange<int>(0, depth > 3 ? 6 : 10)) {
        case 0: o = PyLong_FromLongLong(in.ConsumeIntegral<int64_t>()); break;
        case 1: {
            // Integers past 64 bits, either sign.
            std::string digits = in.ConsumeBool() ? "-0x1" : "0x1";
            // Appends 0 to 40 hex digits after "0x1", so a full string is up to a 164-bit value;
            // base 0 lets the 0x prefix select hexadecimal.
            for (int i = in.ConsumeIntegralInRange<int>(0, 40); i > 0; --i) digits += "0123456789abcdef"[i % 16];
            o = PyLong_FromString(digits.c_str(), nullptr, 0);
            break;
        }
        case 2: o = PyFloat_FromDouble(in.ConsumeFloatingPoint<double>()); break;
        case 3: {
            const std::string s = in.ConsumeRandomLengthString(16);
            // surrogatepass admits encoded lone surrogates; any other invalid UTF-8 falls back to
            // a fixed string.
            o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogatepass");
            if (!o) {
                PyErr_Clear();
                o = PyUnicode_FromString("round");
            }
            break;
        }
        case 4: {
            const std::string s = in.ConsumeRandomLengthString(16);
            o = in.ConsumeBool() ? PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()))
                                 : PyByteArray_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
            break;
        }
        case 5: o = Py_NewRef(in.ConsumeBool() ? Py_True : Py_False); break;
        case 6: o = Py_NewRef(Py_None); break;
        case 7: o = make_memoryview(in); break;
        // Small integers around the 8-bit limits (255, 256) and the negatives just below zero.
        case 8: o = PyLong_FromLong(in.ConsumeIntegralInRange<int>(-2, 300)); break;
        case 9: o = make_sequence(in, depth, true); break;
        default: o = make_sequence(in, depth, false); break;
    }
    if (!o) std::abort();  // building the input itself failed
    return o;
}

// Exactly one of "converted" and "exception set" holds.
template <class T>
void check(PyObject* o) {
    T out{};
    const bool ok = py::convert(o, out);
    // A true result with an error set, or a false result without one, aborts; the error is then
    // cleared so the next check starts clean.
    if (ok == (PyErr_Occurred() != nullptr)) std::abort();
    PyErr_Clear();
}

// A signature in the name(args) form followed by the "--" separator line, declaring two required
// and two defaulted parameters.
const char* const DOC = "bound(a, b, c=1, d=None)\n--\n\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Starts the interpreter once for the whole run; the 0 argument skips installing Python's
    // signal handlers.
    Py_InitializeEx(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    py::PyRef o(make_object(in, 0));
    check<double>(o.get());
    check<float>(o.get());
    check<int64_t>(o.get());
    check<int32_t>(o.get());
    check<uint64_t>(o.get());
    check<uint32_t>(o.get());
    check<uint16_t>(o.get());
    check<uint8_t>(o.get());
    check<bool>(o.get());
    check<std::string>(o.get());
    check<py::F64Data>(o.get());
    check<py::F64View>(o.get());
    check<py::ByteList>(o.get());
    check<core::Color>(o.get());
    check<core::Point>(o.get());
    check<std::vector<double>>(o.get());
    check<std::vector<core::Point>>(o.get());
    check<std::optional<core::Color>>(o.get());
    check<std::optional<std::vector<float>>>(o.get());
    check<std::array<double, 4>>(o.get());
    check<std::tuple<double, std::string>>(o.get());

    // Positional and keyword arguments bound to a signature, with names valid or not.
    static const py::Signature sig = py::Signature::parse(DOC);
    const Py_ssize_t nargs = in.ConsumeIntegralInRange<Py_ssize_t>(0, 5);
    const Py_ssize_t nkw = in.ConsumeIntegralInRange<Py_ssize_t>(0, 3);
    std::vector<py::PyRef> args;
    // The first nargs objects are positional arguments and the next nkw are keyword values, in the
    // layout parse_args reads from argv.
    for (Py_ssize_t i = 0; i < nargs + nkw; ++i) args.emplace_back(make_object(in, 2));
    py::PyRef kwnames(nkw ? PyTuple_New(nkw) : nullptr);
    // Includes a name the signature lacks and "self"; names are drawn independently, so duplicates
    // and clashes with positional arguments also occur.
    static const char* const NAMES[] = {"a", "b", "c", "d", "e", "self"};
    for (Py_ssize_t i = 0; i < nkw; ++i) {
        PyTuple_SET_ITEM(kwnames.get(), i,
                         PyUnicode_FromString(NAMES[in.ConsumeIntegralInRange<size_t>(0, 5)]));
    }
    std::vector<PyObject*> argv;
    for (auto& a : args) argv.push_back(a.get());
    double a = 0;
    int64_t b = 0;
    uint8_t c = 1;
    std::optional<std::vector<core::Point>> d;
    // Destinations start at the defaults the signature declares for c and d.
    const bool ok = py::parse_args(sig, argv.data(), nargs, kwnames.get(), a, b, c, d);
    if (ok == (PyErr_Occurred() != nullptr)) std::abort();
    PyErr_Clear();
    return 0;
}
