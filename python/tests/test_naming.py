"""Naming: every grammar conversion as the CLI's `zordev name`, OPN hashes
by their definition, OPN enumerations and enumerated names."""

import hashlib
import os
import subprocess

import pytest

import zordev

# The Python function and the CLI operation of every conversion.
CONVERSIONS = [
    (zordev.package_name, "package"),
    (zordev.programmer_name, "programmer"),
    (zordev.part_pcf, "part-pcf"),
    (zordev.family_pcf, "family-pcf"),
    (zordev.device_part_pcf, "device-part-pcf"),
    (zordev.device_family_pcf, "device-family-pcf"),
    (zordev.pcf_family_pcf, "pcf-family-pcf"),
    (zordev.pcf_device, "pcf-device"),
    (zordev.family_name, "family"),
    (zordev.full_name, "full-name"),
    (zordev.part_from_device, "part-from-device"),
    (zordev.part_from_pcf, "part-from-pcf"),
    (zordev.use_full_name, "use-full-name"),
    (zordev.use_package_name, "use-package-name"),
]
NAMES = ["QZ7Y114R31C6", "QZ7Y114R31", "QZ7Y114", "QZ7Y_D1", "QZ7Y_P1", "QZSERIES_FAMILY", " qz7y114 ", "NONESUCH"]


def cli_name(operation, name):
    done = subprocess.run([os.environ["ZORDEV_CLI"], "name", operation, name], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    text = done.stdout.strip()
    if text in ("true", "false"):
        return text == "true"
    return text if done.returncode == 0 else None


@pytest.mark.parametrize("convert,operation", CONVERSIONS, ids=[c[1] for c in CONVERSIONS])
def test_every_conversion_answers_as_the_cli(convert, operation):
    for name in NAMES:
        assert convert(name) == cli_name(operation, name), name


def test_the_worked_names():
    assert zordev.programmer_name("QZ7Y114R31C6") == "QZ7Y114"
    assert zordev.package_name("QZ7Y114R31C6") == "QZ7Y114R31"
    assert zordev.full_name("QZ7Y114") == "QZ7Y114R31C6"
    assert zordev.part_pcf("QZ7Y114") == "QZ7Y_P1"
    assert zordev.family_pcf("QZ7Y114") == "QZSERIES_FAMILY"
    assert zordev.package_name("NONESUCH") is None


def test_an_opn_hash_is_six_sha256_bytes_of_the_upper_cased_name_and_goes_back():
    digest = hashlib.sha256(b"QZ7Y114R31C6").digest()
    expected = int.from_bytes(digest[:6], "little")
    assert zordev.opn_hash("qz7y114r31c6") == expected
    assert zordev.opn_from_hash(expected) == "QZ7Y114R31C6"
    assert zordev.opn_from_hash(expected | (0xABCD << 48)) == "QZ7Y114R31C6"
    assert zordev.opn_hash("NONESUCH") is None
    assert zordev.opn_from_hash(0) is None


def test_an_opn_enumeration_goes_both_ways():
    number = zordev.opn_enum("QZ7Y114R31C6")
    assert zordev.opn_name(number) == "QZ7Y114R31C6"
    assert zordev.opn_enum("NONESUCH") is None
    assert zordev.opn_name(0xFFFFFFFF) is None


@pytest.mark.parametrize("kind", [zordev.EnumKind.FLASH_REGION, "flash-region", "FLASH_REGION"])
def test_enumerated_names_and_values(kind):
    value = zordev.enum_value(kind, "cfm0")
    assert value is not None and zordev.enum_name(kind, value) == "CFM0"
    assert zordev.enum_value(kind, "NONESUCH") is None
    # Entry 0 of every table is "" and no supported value.
    assert zordev.enum_value(kind, "") is None and zordev.enum_name(kind, 0) is None


def test_an_unknown_kind_is_a_value_error():
    with pytest.raises(ValueError):
        zordev.enum_name("colour", 1)
