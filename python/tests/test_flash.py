"""zordev.flash(): matching in every answer form, the records as a sequence,
the miss diagnosis, the settings that gate records, and damaged databases."""

import collections.abc
import gc
import shutil

import pytest

import zordev
from conftest import cli_json

# W25Q128JV: JEDEC ID EF 40 18, 128 Mbit (datasheet).
W25Q128JV_FORMS = [
    "EF 40 18",
    "EF,40,18",
    "EF4018",
    "0xEF4018",
    "ef:40:18",
    "EF-40-18",
    "0xEF,0x40,0x18",
    " EF 40 18 ",
    b"\xef\x40\x18",
    bytearray(b"\xef\x40\x18"),
    memoryview(b"\xef\x40\x18"),
    [0xEF, 0x40, 0x18],
    (0xEF, 0x40, 0x18),
]


@pytest.mark.parametrize("answer", W25Q128JV_FORMS, ids=repr)
def test_every_answer_form_matches_the_same_record(shipped, answer):
    record = shipped.match(answer)
    assert record is not None
    assert (record.manufacturer_name, record.device_name) == ("WINBOND", "W25Q128JV")
    assert (record.mfc_id, record.memory_type, record.memory_id) == (0xEF, 0x40, 0x18)
    assert record.device_bit_size == 128 * 1024 * 1024


@pytest.mark.parametrize(
    "answer",
    ["XYZ", "EF4", "EF,,40", "EF,140", "01 " * 17, [256], [-1], [True], 3.5, None, "", b"\0" * 256],
    ids=repr,
)
def test_a_malformed_answer_is_refused_with_the_field(shipped, answer):
    with pytest.raises(zordev.RefusedValueError) as refused:
        shipped.match(answer)
    assert refused.value.field == "id"
    assert isinstance(refused.value, ValueError) and isinstance(refused.value, zordev.Error)


@pytest.mark.parametrize("answer", ["EF,40,18", "20,BA,19", "01,20,18", "01,20,18,4D,01,00"])
def test_a_record_and_its_explanation_are_the_cli_json(shipped, answer):
    document = cli_json("flash", "match", answer)
    explanation = document.pop("match")
    assert shipped.match(answer).to_dict() == document
    assert shipped.explain(answer).to_dict() == explanation


def test_silicon_mode_matches_a_silicon_id(shipped):
    # M25P16: its Release from Deep Power-down answers the electronic signature 14h.
    record = shipped.match(b"\x14", silicon=True)
    assert (record.device_name, record.silicon_id) == ("M25P16", True)
    document = cli_json("flash", "match", "--silicon", "14")
    assert shipped.explain("14", silicon=True).to_dict() == document.pop("match")
    assert record.to_dict() == document
    assert shipped.match(b"\x14") is None


def test_an_answer_short_of_the_byte_that_tells_variants_apart_is_ambiguous(shipped):
    # S25FL128S: byte 5 (sector architecture) is 00 for 256 KiB sectors, 01 for 64 KiB.
    short = shipped.explain("01 20 18")
    assert short.found and short.ambiguous and short.told_apart_by == "byte 5"
    full = shipped.explain("01 20 18 4D 01 00")
    assert not full.ambiguous
    assert shipped.records[full.slot].device_sector_byte == 64 * 1024
    assert not shipped.explain("EF 60 1A").found


def test_a_miss_is_none_and_its_diagnosis_is_the_cli_one(shipped):
    assert shipped.match("EF 60 1A") is None
    diagnosis = shipped.diagnose("EF 60 1A")
    # 0x1A is the JEDEC capacity code 2^26 bytes.
    assert diagnosis.capacity_guess_bytes == 1 << 26
    assert diagnosis.maker_code == "0xEF"
    assert diagnosis.flash_answered
    document = cli_json("flash", "match", "EF,60,1A", expect=1)
    # The CLI says the step with the commands that take it; Python by its name.
    assert document.pop("next_step").startswith("define the flash from its own SFDP table (zordev flash define --sfdp")
    produced = diagnosis.to_dict()
    assert produced.pop("next_step") == diagnosis.next_step == "define_flash"
    assert diagnosis.next_step_text == "define the flash from its own SFDP table or from answers by field name"
    # Each nearest record a dict of its members, as the CLI's JSON has them.
    assert produced == document
    assert set(diagnosis.nearest_records[0]) == {
        "manufacturer_name", "device_name", "slot", "id_bytes", "agreeing_bytes", "compared_bytes"}
    assert "id_bytes='EF 60 1A'" in repr(diagnosis)


def test_a_bus_stuck_high_is_said(shipped):
    diagnosis = shipped.diagnose(b"\xff\xff\xff")
    assert not diagnosis.flash_answered


def test_the_records_are_a_sequence_of_the_loaded_slots(shipped):
    records = shipped.records
    assert isinstance(records, collections.abc.Sequence)
    assert len(records) == len(shipped) == len(list(records))
    assert records[-1].slot == len(records) - 1
    assert [r.slot for r in records[2:8:3]] == [2, 5]
    assert records[0] == records[0] and records[0] != records[1]
    with pytest.raises(IndexError):
        records[len(records)]
    matched = shipped.match("EF 40 18")
    assert records[matched.slot] == matched


def test_a_record_keeps_its_database_alive():
    record = zordev.flash().match("EF 40 18")
    gc.collect()
    assert record.device_name == "W25Q128JV"
    assert "W25Q128JV" in repr(record) and "EF 40 18" in repr(record)


def test_the_default_record_of_a_name(shipped):
    record = shipped.default_record("w25q128jv")
    assert record.default_dev and record.device_name == "W25Q128JV"
    # W25Q128JV datasheet: CMP is bit 6 of status register 2 (S14).
    assert record.status_complement == "SR2:6" and record.status_complement_note
    assert shipped.default_record("NO_SUCH_FLASH") is None


# N25Q256A11: a 1.8 V part, 20 BB 19, enabled by ZOR_ALLOW_SFL_1V8.
GATED = "20 BB 19"


def test_allow_enables_a_gated_record_for_that_load_only(shipped):
    assert shipped.match(GATED) is None
    allowed = zordev.flash(allow=["SFL_1V8"])
    assert allowed.match(GATED).asc_voltage == "1.8V"
    assert zordev.flash().match(GATED) is None
    assert zordev.flash(settings={"ZOR_ALLOW_SFL_1V8": True}).match(GATED) is not None


def test_a_settings_block_applies_to_the_loads_inside_it():
    with zordev.settings(ZOR_ALLOW_SFL_1V8="on"):
        assert zordev.setting("ZOR_ALLOW_SFL_1V8") == "on"
        assert zordev.flash().match(GATED) is not None
        # A load's own settings win over the block's.
        assert zordev.flash(settings={"ZOR_ALLOW_SFL_1V8": "off"}).match(GATED) is None
    assert zordev.flash().match(GATED) is None


def test_a_user_flash_takes_slot_0():
    ini = zordev.define_flash(USER_FLASH)
    loaded = zordev.flash(user_flash=ini)
    record = loaded.match("EF 99 17")
    assert record.slot == 0 and record.device_name == "BENCH_FLASH"
    assert record.device_bit_size == 64 * 1024 * 1024
    assert zordev.flash().match("EF 99 17") is None
    assert loaded.definition_refusal == ""


def test_a_user_flash_that_gives_no_flash_is_refused_when_given_and_said_when_set():
    with pytest.raises(zordev.RefusedValueError) as refused:
        zordev.flash(user_flash="not an INI string")
    assert refused.value.field == "user_flash" and refused.value.reason
    with zordev.settings(ZOR_USER_FLASH_DEFINITION="not an INI string"):
        loaded = zordev.flash()
    assert loaded.definition_refusal == refused.value.reason
    assert loaded.records[0].device_name != "BENCH_FLASH"


USER_FLASH = {
    "manufacturer_name": "WINBOND",
    "device_name": "BENCH_FLASH",
    "mfc_id": "EF",
    "mfc_id_index": 0,
    "memory_type": "99",
    "memory_type_index": 1,
    "memory_id": "17",
    "memory_id_index": 2,
    "extended_mode": False,
    "micron_flow": False,
    "spansion_flow": False,
    "startup_protected": False,
    "aai_mode": False,
    "flag_status": False,
    "die_count": 1,
    "memory_density_mbit": 64,
    "sector_size_kbyte": 64,
    "bulk_erase_time": 100,
    "sec_erase_time": 2,
    "program_utime": 3000,
    "protection_mask": 0,
    "protection_value": 0,
    "unprotect_value": 0,
    "protection_division": -1,
    "bottom_bit": -1,
    "sdm_support": False,
    "asc_voltage": "3.3V",
}


def copy_of_the_database(shipped, tmp_path):
    target = tmp_path / "programmer" / "zor_flash.pcf"
    target.parent.mkdir()
    shutil.copyfile(shipped.path, target)
    return target


def test_db_dir_loads_another_database(shipped, tmp_path):
    copy_of_the_database(shipped, tmp_path)
    other = zordev.flash(tmp_path)
    assert other.path.startswith(str(tmp_path))
    assert [r.to_dict() for r in other.records] == [r.to_dict() for r in shipped.records]


def test_a_missing_database_raises_missing_file(tmp_path):
    with pytest.raises(zordev.MissingFileError) as missing:
        zordev.flash(tmp_path)
    assert isinstance(missing.value, FileNotFoundError)
    assert missing.value.path == str(tmp_path / "programmer" / "zor_flash.pcf")


@pytest.mark.parametrize("damage", ["truncated", "magic", "payload"])
def test_a_damaged_database_raises_and_the_interpreter_goes_on(shipped, tmp_path, damage):
    target = copy_of_the_database(shipped, tmp_path)
    data = bytearray(target.read_bytes())
    if damage == "truncated":
        data = data[:20]
    elif damage == "magic":
        data[0] ^= 0xFF
    else:
        data[len(data) // 2] ^= 0xFF
    target.write_bytes(data)
    with pytest.raises(zordev.DamagedFileError) as damaged:
        zordev.flash(tmp_path)
    assert damaged.value.path == str(target)
    assert damaged.value.condition and damaged.value.reason
    if damage == "magic":
        assert "not a compiled flash database" in damaged.value.reason
    with pytest.raises(zordev.DamagedFileError):
        zordev.stored_flash_records(target)
    assert shipped.match("EF 40 18") is not None


def test_stored_records_are_every_record_as_stored(shipped):
    stored = zordev.stored_flash_records()
    gated = [r for r in stored if r.ini != "NONE"]
    assert gated and len(stored) == len(shipped) + len(gated)
