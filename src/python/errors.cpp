/*
 * Maps native failures to Python exceptions. The module's InternalError type is created once
 * during module exec, held in an atomic pointer for the life of the process, and derives from
 * BaseException. raise turns an Error's kind into a built-in exception, and raise_internal falls
 * back to SystemError before InternalError exists. cast_error and prefix_type_error word type
 * mismatches and tag them with an argument name. Each helper returns null or false, so a caller
 * can return its result directly.
 */
#include "python/binding.h"

#include <atomic>

namespace py {

namespace {

// Created by the module's exec step (no per-module state); lives for the process.
std::atomic<PyObject*> INTERNAL_ERROR{nullptr};

}  // namespace

int init_internal_error() {
    // A later module exec reuses the type already made.
    if (INTERNAL_ERROR.load()) return 0;
    PyObject* type = PyErr_NewExceptionWithDoc(
        "_vantrelo_core.InternalError",
        "An invariant of the native core was broken; derived from BaseException so that "
        "'except Exception' does not swallow it.",
        PyExc_BaseException, nullptr);
    if (!type) return -1;
    PyObject* expected = nullptr;
    // If two execs race, only the first stored type is kept and the other thread drops its new
    // one.
    if (!INTERNAL_ERROR.compare_exchange_strong(expected, type)) Py_DECREF(type);
    return 0;
}

PyObject* raise(const Error& e) {
    // Kinds outside the switch stay ValueError.
    PyObject* type = PyExc_ValueError;
    switch (e.kind) {
        case ErrorKind::Value: type = PyExc_ValueError; break;
        case ErrorKind::Memory: type = PyExc_MemoryError; break;
        case ErrorKind::Runtime: type = PyExc_RuntimeError; break;
        case ErrorKind::Overflow: type = PyExc_OverflowError; break;
    }
    PyErr_SetString(type, e.message.c_str());
    return nullptr;
}

PyObject* raise_internal(std::string_view message) {
    PyObject* type = INTERNAL_ERROR.load();
    if (!type) type = PyExc_SystemError;  // only before the module has run its exec step
    PyRef msg(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (!msg) return nullptr;
    PyErr_SetObject(type, msg.get());
    return nullptr;
}

bool cast_error(PyObject* value, const char* expected) {
    if (value == Py_None) {
        PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", expected);
    } else {
        PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'",
                     Py_TYPE(value)->tp_name, expected);
    }
    return false;
}

// Only a pending TypeError is rewritten; "'str' object is not an instance of 'float'" becomes
// "argument 'x': 'str' object is not an instance of 'float'".
void prefix_type_error(const std::string& name) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    // The PyRefs drop the fetched references. If str() fails, its own exception is left set
    // instead.
    PyRef t(type), v(value), traceback(tb);
    PyRef text(v ? PyObject_Str(v.get()) : PyUnicode_FromString(""));
    if (!text) return;
    PyErr_Format(PyExc_TypeError, "argument '%s': %U", name.c_str(), text.get());
}

}  // namespace py
