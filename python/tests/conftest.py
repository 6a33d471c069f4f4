"""Fixtures of the zordev module's tests: the shipped databases of the build
tree, the CLI of the same build (its JSON is what to_dict() must match), the
repository's SFDP dumps, and a settings file of the test's own.

The module is imported from a copy of the build tree's module, libraries and
databases in a temporary directory: the settings file lives beside the
library, so the copy's is the tests' own and the build tree's is never
touched."""

import atexit
import importlib.util
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pytest


def _copy_of_the_build_tree():
    """Copies <build>/python (the module and its stubs), <build>/lib (the
    libraries it links, as the module's run path finds them) and
    <build>/share/zordev into a temporary tree; the copy's lib directory."""
    found = importlib.util.find_spec("zordev")
    if found is None or found.origin is None:
        raise RuntimeError("no zordev module on the path (CTest puts the build tree's there)")
    module = pathlib.Path(found.origin).resolve()
    built = module.parent.parent
    tree = pathlib.Path(tempfile.mkdtemp(prefix="zordev-python-")).resolve()
    atexit.register(shutil.rmtree, tree, True)
    shutil.copytree(module.parent, tree / module.parent.name,
                    ignore=shutil.ignore_patterns("CMakeFiles", "*.cmake"))
    (tree / "lib").mkdir()
    for library in ("libzor_dev.so.1", "libzor_host.so.1"):
        shutil.copy2(built / "lib" / library, tree / "lib" / library)
    shutil.copytree(built / "share" / "zordev", tree / "share" / "zordev")
    sys.path.insert(0, str(tree / module.parent.name))
    return tree / "lib"


LIBRARY_DIR = _copy_of_the_build_tree()

import zordev  # noqa: E402  (from the copy made above)

assert pathlib.Path(zordev.__file__).resolve().parent.parent == LIBRARY_DIR.parent, zordev.__file__

SOURCE_DIR = pathlib.Path(os.environ.get("ZORDEV_PYTHON_SOURCE_DIR", pathlib.Path(__file__).parent.parent))
SFDP_DIR = SOURCE_DIR.parent / "tests" / "fixtures" / "sfdp"


@pytest.fixture(scope="session")
def shipped():
    """The shipped flash database, loaded once."""
    return zordev.flash()


def run_cli(*arguments, expect=0):
    """Runs the CLI of this build; its stdout."""
    cli = os.environ.get("ZORDEV_CLI")
    if not cli:
        pytest.fail("ZORDEV_CLI names no zordev binary (CTest sets it)")
    done = subprocess.run([cli, *arguments], capture_output=True, text=True)
    assert done.returncode in (expect if isinstance(expect, tuple) else (expect,)), done.stderr
    return done.stdout


def cli_json(*arguments, expect=0):
    """The CLI's JSON document for these arguments."""
    return json.loads(run_cli(*arguments, "--json", expect=expect))


def _remove_settings_files():
    """The settings file and whatever a test left of it (its lock file, a
    file set aside, a directory in its place)."""
    for entry in LIBRARY_DIR.iterdir():
        if not entry.name.startswith("zor_flash.ini"):
            continue
        if entry.is_dir() and not entry.is_symlink():
            shutil.rmtree(entry)
        else:
            entry.unlink()


@pytest.fixture
def settings_dir():
    """The directory of the copied library, where zor_flash.ini lives, with no
    settings file before the test and none left after it."""
    _remove_settings_files()
    yield LIBRARY_DIR
    _remove_settings_files()


def sfdp_dumps():
    """Every dump of the repository with the part's stated parameters."""
    dumps = []
    for path in sorted(SFDP_DIR.glob("*.bin")):
        dumps.append((path.stem, path.read_bytes(), json.loads(path.with_suffix(".json").read_text())))
    return dumps
