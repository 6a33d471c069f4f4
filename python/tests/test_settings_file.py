"""The settings file zor_flash.ini (in a directory of the test's own): its
sections as bytes, and the HPS lists with user-defined records first."""

import fcntl
import struct
import threading

import pytest

import zordev

SPI_TAG = b"9095cbfc6f5b69d3eb5d625df882a316"
NAND_TAG = b"79b884d001a0760b19c475920183ef66"


def spi_image(siid, manufacturer, name, bits):
    """One SPI record as its section holds it: the 19 parameters back to
    back, numbers little-endian in their width, texts ending in a zero byte,
    the flag one byte."""
    return (
        struct.pack("<4I", siid, 0xFFFFFF, 0, 0)
        + manufacturer.encode() + b"\0" + name.encode() + b"\0"
        + struct.pack("<Q", bits)
        + struct.pack("<8I", 65536, 256, 200, 2, 2, 3000, 1, 1)
        + b"\1"
        + struct.pack("<3I", 0xDC, 0x12, 0x13)
    )


def test_a_section_written_reads_back_and_the_others_stay(settings_dir):
    assert zordev.ini_read("hps-spi") is None
    zordev.ini_write(zordev.Section.HPS_NAND, NAND_TAG + struct.pack("<IIQ", 0x2C, 0xDA, 1 << 28))
    zordev.ini_write("hps-spi", SPI_TAG)
    assert zordev.ini_read("hps_spi") == SPI_TAG
    assert zordev.ini_read("HPS-NAND").startswith(NAND_TAG)
    assert zordev.settings_file_path() == str(settings_dir / "zor_flash.ini")
    assert (settings_dir / "zor_flash.ini").exists()
    zordev.ini_remove("hps-spi")
    assert zordev.ini_read("hps-spi") is None and zordev.ini_read("hps-nand") is not None


def test_a_user_record_comes_first_with_its_values(settings_dir):
    built_in = zordev.hps_spi()
    assert len(built_in) == 27 and not any(r.user_defined for r in built_in)
    zordev.ini_write("hps-spi", SPI_TAG + spi_image(0x1940EF, "WINBOND", "W25Q256", 256 << 20))
    listed = zordev.hps_spi()
    assert len(listed) == 28
    user = listed[0]
    assert user.user_defined
    assert (user.siid, user.manufacturer, user.name, user.flash_bit_size) == (0x1940EF, "WINBOND", "W25Q256", 256 << 20)
    assert (user.sector_byte_size, user.page_byte_size, user.speed_mode, user.byte4_read_opcode) == (65536, 256, True, 0x13)
    assert user.to_dict()["user_defined"] and list(user.to_dict())[:3] == ["siid", "mask", "ext_siid"]
    assert "W25Q256" in repr(user)


def test_the_nand_list(settings_dir):
    assert len(zordev.hps_nand()) == 10
    zordev.ini_write("hps-nand", NAND_TAG + struct.pack("<IIQ", 0x2C, 0xDA, 1 << 28))
    user = zordev.hps_nand()[0]
    assert (user.manufacturer_id, user.device_id, user.flash_byte_size, user.user_defined) == (0x2C, 0xDA, 1 << 28, True)


def test_a_write_that_fails_raises_and_changes_nothing(settings_dir):
    # A directory where the file should be: nothing can replace it.
    (settings_dir / "zor_flash.ini").mkdir()
    with pytest.raises(zordev.Error) as failure:
        zordev.ini_write("hps-spi", SPI_TAG)
    assert "zor_flash.ini" in str(failure.value)
    assert (settings_dir / "zor_flash.ini").is_dir()


@pytest.mark.parametrize("section", ["hps", 3, None])
def test_an_unknown_section_is_a_value_error(settings_dir, section):
    with pytest.raises(ValueError):
        zordev.ini_read(section)


def test_an_empty_write_is_refused(settings_dir):
    with pytest.raises(zordev.RefusedValueError):
        zordev.ini_write("sfl", b"")


def test_a_writer_that_waits_past_the_bound_raises_lock_timeout(settings_dir):
    zordev.ini_write("hps-spi", SPI_TAG)
    with open(settings_dir / "zor_flash.ini.lock", "a") as other_writer:
        fcntl.flock(other_writer, fcntl.LOCK_EX)
        with zordev.settings(ZOR_LOCK_TIMEOUT="0.1"):
            with pytest.raises(zordev.LockTimeoutError) as timeout:
                zordev.ini_write("hps-nand", NAND_TAG)
            with pytest.raises(zordev.LockTimeoutError):
                zordev.ini_remove("hps-spi")
        assert isinstance(timeout.value, TimeoutError)
        assert timeout.value.path == str(settings_dir / "zor_flash.ini")
    assert zordev.ini_read("hps-nand") is None and zordev.ini_read("hps-spi") == SPI_TAG
    zordev.ini_write("hps-nand", NAND_TAG)
    assert zordev.ini_read("hps-nand") == NAND_TAG


def test_a_lock_file_that_cannot_be_opened_is_no_time_out(settings_dir):
    (settings_dir / "zor_flash.ini.lock").mkdir()
    with pytest.raises(zordev.Error) as failure:
        zordev.ini_write("hps-spi", SPI_TAG)
    assert not isinstance(failure.value, zordev.LockTimeoutError)
    assert "lock" in str(failure.value)


# W25Q256JV: JEDEC ID EF 40 19, 256 Mbit, 64 KiB sectors, 256-byte pages.
W25Q256JV = dict(
    siid="EF,40,19", mask="FFFFFF", ext_siid="0", ext_mask="0", manufacturer="WINBOND", name="W25Q256JV",
    flash_bit_size=256, sector_byte_size=64, page_byte_size=256, bulk_erase_time=400,
    bulk_erase_interval_wait_time=2, sector_erase_time=2, page_program_time=3000, program_time=1, die_size=1,
    speed_mode=True, byte4_se_opcode="DC", byte4_pp_opcode="12", byte4_read_opcode="13",
)


def test_an_added_spi_record_is_stored_as_its_section_holds_records(settings_dir):
    added = zordev.hps_spi_add(**W25Q256JV)
    assert added.user_defined and added.siid == 0x1940EF
    assert (added.flash_bit_size, added.sector_byte_size) == (256 << 20, 64 << 10)
    assert zordev.hps_spi()[0].to_dict() == added.to_dict()
    expected = (
        struct.pack("<4I", 0x1940EF, 0xFFFFFF, 0, 0) + b"WINBOND\0W25Q256JV\0" + struct.pack("<Q", 256 << 20)
        + struct.pack("<8I", 65536, 256, 400, 2, 2, 3000, 1, 1) + b"\1" + struct.pack("<3I", 0xDC, 0x12, 0x13)
    )
    assert zordev.ini_read("hps-spi") == SPI_TAG + expected
    # The same record from ints: the packed silicon ID and hexadecimal opcodes.
    again = zordev.hps_spi_add(**(W25Q256JV | {"siid": 0x1940EF, "byte4_se_opcode": 0xDC}))
    assert again.to_dict() == added.to_dict()
    assert zordev.ini_read("hps-spi") == SPI_TAG + expected * 2


def test_a_nand_record_takes_its_size_in_mbyte(settings_dir):
    added = zordev.hps_nand_add(manufacturer_id="2C", device_id=0xDA, flash_byte_size=256)
    assert (added.manufacturer_id, added.device_id, added.flash_byte_size) == (0x2C, 0xDA, 256 << 20)
    assert zordev.ini_read("hps-nand") == NAND_TAG + struct.pack("<IIQ", 0x2C, 0xDA, 256 << 20)


@pytest.mark.parametrize(
    "change,field,reason",
    [
        ({"flash_bit_size": 4096}, "flash_bit_size", "'4096' is not a power of two from 1 to 2048 (Mbit)"),
        ({"die_size": 3}, "die_size", "'3' is not 1, 2 or 4"),
        ({"siid": "FF,FF,FF"}, "siid", None),
        ({"speed_mode": "maybe"}, "speed_mode", "'maybe' is not Y or N"),
        ({"name": None}, "name", "give a str, an int or a bool"),
        ({"name": "W25\x07Q"}, "name", None),
        ({"colour": "red"}, "colour", "no such key of a HpsSpiFlash record"),
    ],
)
def test_a_value_the_rules_refuse_writes_nothing(settings_dir, change, field, reason):
    with pytest.raises(zordev.RefusedValueError) as refused:
        zordev.hps_spi_add(**(W25Q256JV | change))
    assert refused.value.field == field
    assert reason is None or refused.value.reason == reason
    assert zordev.ini_read("hps-spi") is None


def test_a_missing_value_is_refused_with_its_rule(settings_dir):
    values = dict(W25Q256JV)
    del values["page_byte_size"]
    with pytest.raises(zordev.RefusedValueError) as refused:
        zordev.hps_spi_add(**values)
    assert refused.value.field == "page_byte_size" and refused.value.reason.startswith("missing (a power of two")


def test_eight_threads_adding_at_once_all_stay(settings_dir):
    names = [f"PART{i}" for i in range(8)]
    failures = []

    def add(name):
        try:
            zordev.hps_spi_add(**(W25Q256JV | {"name": name}))
        except Exception as failure:  # noqa: BLE001 - every failure of a thread is reported
            failures.append(repr(failure))

    threads = [threading.Thread(target=add, args=(name,)) for name in names]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert sorted(r.name for r in zordev.hps_spi() if r.user_defined) == names


def test_an_addition_that_waits_past_the_bound_raises_lock_timeout(settings_dir):
    with open(settings_dir / "zor_flash.ini.lock", "a") as other_writer:
        fcntl.flock(other_writer, fcntl.LOCK_EX)
        with zordev.settings(ZOR_LOCK_TIMEOUT="0.1"), pytest.raises(zordev.LockTimeoutError):
            zordev.hps_spi_add(**W25Q256JV)
    assert zordev.ini_read("hps-spi") is None
