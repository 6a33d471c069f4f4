"""zordev.sfdp() on the repository's real dumps and damaged ones, and
zordev.define_flash() from a dump, from answers, and refused as the CLI
refuses."""

import os
import subprocess

import pytest

import zordev
from conftest import SFDP_DIR, cli_json, run_cli, sfdp_dumps

DUMPS = sfdp_dumps()


def test_there_are_dumps_to_test():
    assert len(DUMPS) >= 10


@pytest.mark.parametrize("name,dump,stated", DUMPS, ids=[d[0] for d in DUMPS])
def test_every_dump_gives_its_stated_geometry(name, dump, stated):
    fields = zordev.sfdp(dump)
    assert fields.size_bytes == stated["size_bytes"]
    assert fields.sector_bytes in stated["erase_sizes"]
    # Tables before JESD216A (16 DWORDs) state no page size.
    if stated["page_bytes"] is not None and fields.basic_table_dwords >= 16:
        assert fields.page_bytes == stated["page_bytes"]
    if stated["four_byte_addressing"] is not None:
        assert fields.byte4_addressing == stated["four_byte_addressing"]
    assert fields.to_dict()["size_bytes"] == stated["size_bytes"]


MX25L12835F = (SFDP_DIR / "macronix-mx25l12835f.bin").read_bytes()


@pytest.mark.parametrize(
    "dump",
    [b"", b"SFDQ" + MX25L12835F[4:], MX25L12835F[:12], bytearray(64)],
    ids=["empty", "signature", "cut-short", "zeros"],
)
def test_a_dump_no_flash_gives_is_refused_with_a_reason(dump):
    with pytest.raises(zordev.RefusedValueError) as refused:
        zordev.sfdp(dump)
    assert refused.value.field == "sfdp" and refused.value.reason


def test_a_dump_is_bytes_not_text():
    with pytest.raises(zordev.RefusedValueError):
        zordev.sfdp("SFDP")


# The MX25L12835F's table (JESD216 1.0) states no times, nor does any table
# state the AS configuration voltage: a definition needs them given.
GIVEN = {"bulk_erase_time": 150, "sec_erase_time": 2, "program_utime": 1500, "asc_voltage": "3.3V"}


def test_a_definition_from_a_dump_needs_what_the_dump_cannot_give():
    with pytest.raises(zordev.RefusedValueError) as refused:
        zordev.define_flash(sfdp=MX25L12835F, id="C2 20 18")
    assert (refused.value.field, refused.value.reason) == ("bulk_erase_time", "missing")
    assert "asc_voltage: missing" in refused.value.refusals


@pytest.mark.parametrize(
    "given",
    [{}, {"asc_voltage": "5V", "die_count": 0}, GIVEN | {"sector_size_kbyte": 3}],
    ids=["nothing", "wrong-values", "odd-sector"],
)
def test_a_definition_is_refused_for_the_reasons_the_cli_gives(given):
    with pytest.raises(zordev.RefusedValueError) as refused:
        zordev.define_flash(given, sfdp=MX25L12835F, id="C2 20 18")
    sets = [f"--set={field}={value}" for field, value in given.items()]
    done = subprocess.run(
        [os.environ["ZORDEV_CLI"], "flash", "define", "--sfdp", str(SFDP_DIR / "macronix-mx25l12835f.bin"),
         "--id", "C2,20,18", *sets],
        capture_output=True, text=True,
    )
    assert done.returncode == 1
    cli_refusals = [line[len("zordev: refused: "):] for line in done.stderr.splitlines() if line.startswith("zordev: refused: ")]
    assert refused.value.refusals == cli_refusals


def test_a_definition_from_a_dump_is_the_cli_one_and_loads():
    ini = zordev.define_flash(GIVEN, sfdp=MX25L12835F, id=[0xC2, 0x20, 0x18])
    sets = [f"--set={field}={value}" for field, value in GIVEN.items()]
    dump = str(SFDP_DIR / "macronix-mx25l12835f.bin")
    assert ini == run_cli("flash", "define", "--sfdp", dump, "--id", "C2,20,18", *sets).strip()
    record = zordev.flash(user_flash=ini).match("C2 20 18")
    assert record.slot == 0
    assert record.device_bit_size == 128 * 1024 * 1024 and record.device_sector_byte == 64 * 1024
    assert record.bulk_erase_time == 150 and record.asc_voltage == "3.3V"


def test_the_answers_and_defaults_of_a_dump():
    fields = zordev.sfdp(MX25L12835F)
    answers = fields.answers("C2 20 18")
    assert answers["memory_density_mbit"] == "128" and answers["mfc_id"] == "C2"
    assert "asc_voltage" not in answers
    die_count = next(default for default in fields.defaults("C2 20 18") if default.field == "die_count")
    assert (die_count.value, answers["die_count"]) == ("1", "1") and die_count.reason
    assert fields.unheld("C2 20 18") == []


def basic_table_dump(density, erase_types):
    """An SFDP 1.6 dump of one 9-DWORD basic table: 3-byte addressing, the
    density DWORD, the two erase type DWORDs."""
    dwords = [0xFFF120E5, density, *([0xFFFFFFFF] * 5), *erase_types]
    header = b"SFDP" + bytes([6, 1, 0, 0xFF]) + bytes([0x00, 6, 1, len(dwords), 16, 0, 0, 0xFF])
    return header + b"".join(dword.to_bytes(4, "little") for dword in dwords)


def test_the_defaults_and_the_sizes_left_out_are_the_clis(tmp_path):
    # An unknown ID: flash identify proposes the definition with its defaults.
    # 2^19 bits (DW2 80000013h) is 64 KiB, half a megabit; 4K/20h the one
    # erase type (DW8 FF00200Ch, DW9 FF00FF00h).
    half_megabit = tmp_path / "half-megabit.sfdp"
    half_megabit.write_bytes(basic_table_dump(0x80000013, [0xFF00200C, 0xFF00FF00]))
    for path in (SFDP_DIR / "macronix-mx25l12835f.bin", half_megabit):
        fields = zordev.sfdp(path.read_bytes())
        document = cli_json("flash", "identify", "AB CD EF", "--sfdp", str(path), expect=1)
        assert [default.to_dict() for default in fields.defaults("AB CD EF")] == document["definition_defaults"]
        assert [size.to_dict() for size in fields.unheld("AB CD EF")] == document["definition_unheld"]
    fields = zordev.sfdp(half_megabit.read_bytes())
    assert [size.to_dict() for size in fields.unheld("AB CD EF")] == [
        {"field": "memory_density_mbit", "bytes": 65536, "unit_bytes": 131072}
    ]
    assert "memory_density_mbit" not in fields.answers("AB CD EF")
    assert fields.answers("AB CD EF")["sector_size_kbyte"] == "4"


def test_several_devices_refusals_name_their_device():
    with pytest.raises(zordev.RefusedValueError) as refused:
        zordev.define_flash([{"device_name": "A"}, {"device_name": "B", "die_count": 3.5}])
    assert refused.value.refusals[0].startswith("device 2: die_count")
    assert (refused.value.field, refused.value.reason) == ("die_count", "give a string, a whole number, True or False")


@pytest.mark.parametrize(
    "arguments",
    [{"answers": {}, "id": "EF 40 18"}, {"sfdp": MX25L12835F}, {"answers": [{}] * 4}, {"answers": "text"}],
    ids=["id-without-dump", "dump-without-id", "four-devices", "text"],
)
def test_arguments_that_do_not_fit_are_python_errors(arguments):
    with pytest.raises((ValueError, TypeError)):
        zordev.define_flash(**arguments)


# Keys of `flash identify --json` about its inputs, its verdict, and the
# definition it proposes for an unknown part (define_flash makes that).
CLI_ONLY = {"id_from", "sfdp", "verdict", "definition", "definition_defaults", "definition_unheld", "definition_refused",
            "sfdp_not_given", "define_with"}


@pytest.mark.parametrize("name,dump,stated", DUMPS, ids=[d[0] for d in DUMPS])
def test_identify_finds_what_the_cli_finds(shipped, name, dump, stated):
    answer = stated["jedec_id"]
    found = shipped.identify(answer, sfdp=dump)
    document = cli_json("flash", "identify", answer, "--sfdp", str(SFDP_DIR / f"{name}.bin"), expect=(0, 1, 3))
    produced = found.to_dict()
    # A miss's next step: the CLI says it with its commands, Python by its name.
    if not found.found:
        assert produced.pop("next_step") == found.diagnosis.next_step and document.pop("next_step")
    assert produced == {key: item for key, item in document.items() if key not in CLI_ONLY}
    assert found.found == (found.record is not None) == (found.diagnosis is None)
    if found.found:
        assert found.agreements and found.sfdp.size_bytes == stated["size_bytes"]
        assert found.agrees == all(a.agrees for a in found.agreements)


def test_identify_without_a_dump_is_the_match(shipped):
    found = shipped.identify("EF 40 18")
    assert found.agrees and found.sfdp is None and found.agreements == []
    assert found.record == shipped.match("EF 40 18")
    assert found.match.to_dict() == shipped.explain("EF 40 18").to_dict()


def test_a_record_that_the_table_contradicts_does_not_agree(shipped):
    # The MX25L12835F's table states 16 MiB; the W25Q256JV record is 32 MiB.
    found = shipped.identify("EF 40 19", sfdp=MX25L12835F)
    size = next(a for a in found.agreements if a.member == "size")
    assert not size.agrees and not found.agrees
    with pytest.raises(zordev.RefusedValueError):
        shipped.identify("EF 40 19", sfdp=b"not sfdp")
