"""Fixtures of the zordev module's tests: the shipped databases of the build
tree, the CLI of the same build (its JSON is what to_dict() must match), the
repository's SFDP dumps, and a settings file of the test's own."""

import json
import os
import pathlib
import subprocess

import pytest

import zordev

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


@pytest.fixture
def settings_dir(tmp_path):
    """zor_flash.ini in a directory of the test's own (the library's module
    directory, replaced through the test seam), restored afterwards."""
    zordev._testing.set_module_path(str(tmp_path))
    yield tmp_path
    zordev._testing.set_module_path("")


def sfdp_dumps():
    """Every dump of the repository with the part's stated parameters."""
    dumps = []
    for path in sorted(SFDP_DIR.glob("*.bin")):
        dumps.append((path.stem, path.read_bytes(), json.loads(path.with_suffix(".json").read_text())))
    return dumps
