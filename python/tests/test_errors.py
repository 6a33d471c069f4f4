"""The exception classes: one base, the subclasses and what they carry, and
the library's internal-error report raised, not ending the interpreter."""

import subprocess
import sys

import pytest

import zordev


@pytest.mark.parametrize(
    "cls,also",
    [
        (zordev.InternalError, None),
        (zordev.DamagedFileError, None),
        (zordev.MissingFileError, FileNotFoundError),
        (zordev.RefusedValueError, ValueError),
        (zordev.LockTimeoutError, TimeoutError),
    ],
)
def test_every_class_is_an_error(cls, also):
    assert issubclass(cls, zordev.Error) and issubclass(zordev.Error, Exception)
    assert also is None or issubclass(cls, also)
    assert cls.__module__ == "zordev"


def test_a_library_report_is_an_internal_error_with_its_condition():
    # An enumerated kind outside the four is a broken precondition the library reports.
    with pytest.raises(zordev.InternalError) as report:
        zordev.enum_name(zordev.EnumKind(7), 1)
    assert report.value.condition == "zor_enum_type < ZOR_ENUM_TYPE_MAX"
    assert (report.value.module, report.value.file) == ("ZORDEV", "zordev_mgr") and report.value.line > 0
    assert zordev.enum_name("flash-region", 1) is not None


def test_a_report_never_ends_the_interpreter(tmp_path):
    # The default report handler ends the process: in a process of its own,
    # a report must still leave the script running to its end.
    script = (
        "import zordev\n"
        "try:\n"
        "    zordev.enum_name(zordev.EnumKind(9), 1)\n"
        "except zordev.InternalError:\n"
        "    print('raised')\n"
        "try:\n"
        f"    zordev.flash({str(tmp_path)!r})\n"
        "except zordev.MissingFileError:\n"
        "    print('missing')\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert (done.returncode, done.stdout.split()) == (0, ["raised", "missing"]), done.stderr
