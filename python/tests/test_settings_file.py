"""The settings file zor_flash.ini (in a directory of the test's own): its
sections as bytes, and the HPS lists with user-defined records first."""

import fcntl
import struct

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
