"""The type stubs describe the built module exactly, and the examples type-check against them."""
import ast
import inspect
import os
import pathlib
import re
import subprocess
import sys

import pytest

import _vantrelo_core as vt

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUB = ROOT / "python" / "_vantrelo_core.pyi"


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"))


def public(names):
    return {n for n in names if not n.startswith("_")}


def first_doc_line(obj):
    doc = obj.__doc__ or ""
    if "\n--\n\n" in doc:          # text signature, then the description
        doc = doc.split("\n--\n\n", 1)[1]
    return doc.strip().split("\n")[0]


def squash(text):
    return re.sub(r"\s+", " ", text or "").strip()


def stub_params(fn: ast.FunctionDef, method: bool):
    args = fn.args
    assert not args.vararg and not args.kwarg and not args.kwonlyargs and not args.posonlyargs, \
        f"{fn.name}: the module has only positional-or-keyword parameters"
    params = list(args.args)
    if method:
        assert params and params[0].arg == "self", f"{fn.name}: first parameter must be self"
        params = params[1:]
    defaults = [None] * (len(params) - len(args.defaults)) + list(args.defaults)
    for p in params:
        assert p.annotation is not None, f"{fn.name}: parameter {p.arg} has no type"
    assert fn.returns is not None, f"{fn.name}: no return type"
    return [(p.arg, inspect.Parameter.empty if d is None else ast.literal_eval(d))
            for p, d in zip(params, defaults)]


def runtime_params(obj):
    sig = inspect.signature(obj)
    out = []
    for p in sig.parameters.values():
        if p.name == "self":
            continue
        assert p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD, (obj, p)
        out.append((p.name, p.default))
    return out


def stub_members():
    """{name: (node, {member: node})} for the stub's top level."""
    out = {}
    for node in stub_tree().body:
        if isinstance(node, ast.FunctionDef):
            out[node.name] = (node, {})
        elif isinstance(node, ast.ClassDef):
            members = {n.name: n for n in node.body if isinstance(n, ast.FunctionDef)}
            out[node.name] = (node, members)
    return out


def test_stub_names_are_the_module_surface():
    names = public(stub_members())
    assert names == set(vt.__all__), (
        f"missing from the stub: {sorted(set(vt.__all__) - names)}; "
        f"not in the module: {sorted(names - set(vt.__all__))}")
    assert public(dir(vt)) == set(vt.__all__)


def test_function_signatures_and_docs_match():
    members = stub_members()
    for name in vt.__all__:
        obj = getattr(vt, name)
        if isinstance(obj, type):
            continue
        node, _ = members[name]
        assert stub_params(node, method=False) == runtime_params(obj), name
        assert squash(ast.get_docstring(node)) == squash(first_doc_line(obj)), name


@pytest.mark.parametrize("cls_name", ["Scene", "Rect", "AxesLayout", "Layout"])
def test_class_members_match(cls_name):
    cls = getattr(vt, cls_name)
    node, members = stub_members()[cls_name]
    assert squash(ast.get_docstring(node)) == squash(first_doc_line(cls))
    runtime = {k: v for k, v in vars(cls).items() if not k.startswith("_")}
    assert public(members) == set(runtime), (
        f"{cls_name}: missing from the stub: {sorted(set(runtime) - public(members))}; "
        f"not in the module: {sorted(public(members) - set(runtime))}")
    for k, v in runtime.items():
        fn = members[k]
        is_property = any(isinstance(d, ast.Name) and d.id == "property"
                          for d in fn.decorator_list)
        assert is_property == (not callable(v)), f"{cls_name}.{k}: property or method"
        if not is_property:
            assert stub_params(fn, method=True) == runtime_params(v), f"{cls_name}.{k}"
        else:
            assert fn.returns is not None
        assert squash(ast.get_docstring(fn)) == squash(first_doc_line(v)), f"{cls_name}.{k}"
    if cls_name == "Scene":
        assert stub_params(members["__init__"], method=True) == runtime_params(cls)
    else:
        with pytest.raises(TypeError):
            cls()


def test_examples_pass_mypy_strict(tmp_path):
    # pyproject.toml (read from the working folder) relaxes only the partly typed Dask
    try:
        import mypy.api  # noqa: F401
    except ImportError:
        pytest.fail("mypy is missing: scripts/setup installs python3-mypy")
    env = dict(os.environ, MYPYPATH=os.pathsep.join([str(ROOT / "python"), str(ROOT / "examples")]))
    examples = sorted(str(p) for p in (ROOT / "examples").glob("*.py"))
    examples.append(str(ROOT / "bench" / "chart.py"))
    r = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
                        "--cache-dir", str(tmp_path / "cache"), *examples],
                       capture_output=True, text=True, env=env, cwd=ROOT, timeout=600)
    assert r.returncode == 0, r.stdout + r.stderr
