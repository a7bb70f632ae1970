// The Scene class: object layout, construction, the borrow flag and the appending rule.
#include "python/binding.h"

#include <new>

namespace py {

namespace {

// Holds its own reference and is set only by the first make_scene_type, so later builds do not
// change what scene_type() returns.
PyTypeObject* SCENE_TYPE = nullptr;

// The "\n--\n\n" after the first line lets CPython take "Scene(width, height)" as the text
// signature.
constexpr const char* SCENE_DOC =
    "Scene(width, height)\n--\n\n"
    "A figure's display list in points (y down, origin top-left): nested groups of paths, text, "
    "images and marker sets, rendered by to_png, to_svg and to_pdf.";

PyObject* scene_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyObject* {
        static const Signature sig = Signature::parse(SCENE_DOC);
        // Re-pack into the vectorcall layout so the one binder gives CPython's messages.
        std::vector<PyObject*> flat;
        const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
        for (Py_ssize_t i = 0; i < nargs; ++i) flat.push_back(PyTuple_GET_ITEM(args, i));
        PyRef kwnames;
        if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
            kwnames = PyRef(PyTuple_New(PyDict_GET_SIZE(kwargs)));
            if (!kwnames) return nullptr;
            PyObject *key, *value;
            Py_ssize_t pos = 0, k = 0;
            // Keys and values are added in the same order, so kwnames[k] pairs with flat[nargs +
            // k].
            while (PyDict_Next(kwargs, &pos, &key, &value)) {
                PyTuple_SET_ITEM(kwnames.get(), k++, Py_NewRef(key));
                flat.push_back(value);
            }
        }
        double width = 0, height = 0;
        if (!parse_args(sig, flat.data(), nargs, kwnames.get(), width, height)) return nullptr;
        // tp_alloc gives raw memory, so each C++ member is constructed in place; scene_dealloc
        // destroys the same three members.
        PyObject* self = type->tp_alloc(type, 0);
        if (!self) return nullptr;
        auto* s = reinterpret_cast<SceneObject*>(self);
        new (&s->scene) core::Scene{width, height, {}};
        new (&s->groups) core::GroupStack();
        new (&s->borrow) core::BorrowFlag();
        return self;
    });
}

void scene_dealloc(PyObject* self) {
    auto* s = reinterpret_cast<SceneObject*>(self);
    s->scene.~Scene();
    s->groups.~GroupStack();
    s->borrow.~BorrowFlag();
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    // An instance of a heap type holds a reference to its type, released after the memory is
    // freed.
    Py_DECREF(type);
}

}  // namespace

PyTypeObject* scene_type() { return SCENE_TYPE; }

// The slots and spec are static and shared: each call patches the method slot and then builds a
// new type from them.
PyTypeObject* make_scene_type(PyMethodDef* methods) {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&scene_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&scene_dealloc)},
        {Py_tp_doc, const_cast<char*>(SCENE_DOC)},
        {Py_tp_methods, nullptr},
        {0, nullptr},
    };
    slots[3].pfunc = methods;
    static PyType_Spec spec = {
        "_vantrelo_core.Scene", sizeof(SceneObject), 0, Py_TPFLAGS_DEFAULT, slots,
    };
    PyObject* type = PyType_FromSpec(&spec);
    if (!type) return nullptr;
    if (!SCENE_TYPE) SCENE_TYPE = reinterpret_cast<PyTypeObject*>(Py_NewRef(type));
    return reinterpret_cast<PyTypeObject*>(type);
}

void append_node(SceneObject* s, core::Node node) {
    core::append_node(s->groups, s->scene, std::move(node));
}

// A shared borrow fails while an exclusive one is held, and an exclusive one fails while any
// borrow is held. On failure held_ is false and RuntimeError is set, so the caller must check
// before going on.
Borrow::Borrow(SceneObject* s, Mode m) : scene_(s), mode_(m) {
    if (m == Shared) {
        held_ = s->borrow.try_shared();
        if (!held_) PyErr_SetString(PyExc_RuntimeError, core::ALREADY_MUTABLY_BORROWED);
    } else {
        held_ = s->borrow.try_exclusive();
        if (!held_) PyErr_SetString(PyExc_RuntimeError, core::ALREADY_BORROWED);
    }
}

Borrow::~Borrow() {
    // Releases only what the constructor actually took.
    if (!held_) return;
    if (mode_ == Shared) {
        scene_->borrow.release_shared();
    } else {
        scene_->borrow.release_exclusive();
    }
}

}  // namespace py
