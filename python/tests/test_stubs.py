"""The type stubs beside the module name what the module has, no more and no
less, and everything the module offers carries a docstring."""

import ast
import inspect
import pathlib

import pytest

import zordev

STUB = pathlib.Path(zordev.__file__).with_name("zordev.pyi")


def stub_tree():
    return ast.parse(STUB.read_text())


def stub_definitions():
    """Top-level classes and functions of the stub, each class with its members."""
    found = {}
    for node in stub_tree().body:
        if isinstance(node, ast.ClassDef):
            members = set()
            for item in node.body:
                if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)):
                    members.add(item.name)
                elif isinstance(item, ast.AnnAssign):
                    members.add(item.target.id)
            found[node.name] = members
        elif isinstance(node, ast.FunctionDef):
            found[node.name] = None
        elif isinstance(node, ast.AnnAssign):
            found[node.target.id] = None
    return found


def public(names):
    return {name for name in names if not name.startswith("_")}


def test_the_stub_sits_beside_the_module():
    assert STUB.is_file()


def test_the_stub_and_the_module_name_the_same_things():
    assert public(stub_definitions()) == public(dir(zordev))


# Members of pybind11 enumerations and exception classes that the stubs leave
# to their base classes.
INHERITED = {"args", "with_traceback", "add_note", "errno", "strerror", "filename", "filename2", "characters_written"}


@pytest.mark.parametrize("name", sorted(n for n, m in stub_definitions().items() if m is not None))
def test_a_class_has_the_members_its_stub_names(name):
    runtime = getattr(zordev, name)
    stubbed = stub_definitions()[name]
    if issubclass(runtime, BaseException):
        # Attributes are set on each instance.
        return
    assert public(stubbed) <= set(dir(runtime)), name
    own = public(vars(runtime)) - INHERITED
    if hasattr(runtime, "__members__"):
        own -= set(runtime.__members__)
    assert own <= stubbed | set(getattr(runtime, "__members__", {})), name


def documented(thing):
    return bool((inspect.getdoc(thing) or "").strip())


def test_every_function_class_and_member_has_a_docstring():
    missing = []
    for name in public(dir(zordev)):
        thing = getattr(zordev, name)
        if not (inspect.isclass(thing) or callable(thing)):
            continue
        if not documented(thing):
            missing.append(name)
        if inspect.isclass(thing) and not issubclass(thing, BaseException):
            for member, value in vars(thing).items():
                enumeration = getattr(thing, "__members__", None)
                # pybind11 gives enumerations their name and value.
                if member.startswith("_") or (enumeration is not None and member in {*enumeration, "name", "value"}):
                    continue
                if not documented(value):
                    missing.append(f"{name}.{member}")
    assert missing == []
