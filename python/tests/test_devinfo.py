"""zordev.devinfo() records and the catalogue entries: by name and number,
None for what is not there, and the keys and values of the CLI's JSON."""

import shutil

import pytest

import zordev
from conftest import cli_json


@pytest.fixture(scope="module")
def database():
    return zordev.devinfo()


def test_a_part_resolves_to_its_record_as_the_cli_shows_it(database):
    record = database.part("QZ7Y114R31C6")
    assert record.pcf == "QZ7Y_P1" and record.key == "pcf QZ7Y_P1"
    assert record.to_dict() == cli_json("devinfo", "show", "--part", "QZ7Y114R31C6")
    assert database.part(zordev.part("QZ7Y114R31C6").number).to_dict() == record.to_dict()


@pytest.mark.parametrize(
    "lookup,key,option",
    [("family", "QZSERIES", "--family"), ("device", "QZ7Y_D1", "--device"), ("family", 72, "--family")],
)
def test_families_and_devices_as_the_cli_shows_them(database, lookup, key, option):
    assert getattr(database, lookup)(key).to_dict() == cli_json("devinfo", "show", option, str(key))


@pytest.mark.parametrize("lookup", ["family", "device", "part"])
@pytest.mark.parametrize("key", ["NONESUCH", 0, -1, 10**12])
def test_what_the_catalogue_does_not_know_is_none(database, lookup, key):
    assert getattr(database, lookup)(key) is None
    assert getattr(zordev, lookup)(key) is None


def test_a_key_is_a_number_or_a_name(database):
    with pytest.raises(TypeError):
        database.part(1.0)


def test_the_records_in_stored_order(database):
    records = database.records
    assert len(records) == 78
    assert len({r.key for r in records}) == 78


def test_the_index_tables_as_stored(database):
    # data/dev_info.csv: QZSERIES keys the first row; the parts list gives
    # QZ7Y114R31C6 the pcf record QZ7Y_P1, and its device QZ7Y_D1 the same.
    assert database.family_table[zordev.family("QZSERIES").number] == 0
    part = database.part_table[zordev.part("QZ7Y114R31C6").number]
    assert database.records[part].key == "pcf QZ7Y_P1"
    assert database.device_table[zordev.device("QZ7Y_D1").number] == part


@pytest.mark.parametrize(
    "kind,key", [("family", "QZSERIES"), ("device", "QZ7Y_D1"), ("part", "QZ7Y114R31C6"), ("part", "qz7y114r31c6")]
)
def test_catalogue_entries_as_the_cli_shows_them(kind, key):
    entry = getattr(zordev, kind)(key)
    assert entry.to_dict() == cli_json("catalogue", kind, key)


def test_a_part_knows_its_device_and_family():
    part = zordev.part("QZ7Y114R31C6")
    assert (part.device_name, part.family_name) == ("QZ7Y_D1", "QZSERIES")
    assert part.name in zordev.device(part.device).parts
    assert part.device_name in zordev.family(part.family).devices
    assert "QZ7Y114R31C6" in repr(part)


def test_a_damaged_device_database_raises(database, tmp_path):
    target = tmp_path / "programmer" / "zor_dev_info.pcf"
    target.parent.mkdir()
    shutil.copyfile(database.path, target)
    assert zordev.devinfo(tmp_path).part("QZ7Y114R31C6").to_dict() == database.part("QZ7Y114R31C6").to_dict()
    target.write_bytes(target.read_bytes()[:-7])
    with pytest.raises(zordev.DamagedFileError) as damaged:
        zordev.devinfo(tmp_path)
    assert damaged.value.path == str(target)


def test_a_file_of_its_own_as_stored(database, tmp_path):
    # Another path than the installed database's, read as the CLI's dump
    # and diff read it; missing and damaged files raise as a load does.
    own = tmp_path / "own.pcf"
    shutil.copyfile(database.path, own)
    stored = zordev.stored_devinfo(own)
    assert stored.path == str(own)
    assert [r.key for r in stored.records] == [r.key for r in database.records]
    assert stored.part_table == database.part_table
    assert zordev.stored_devinfo().path == database.path
    with pytest.raises(zordev.MissingFileError):
        zordev.stored_devinfo(tmp_path / "none.pcf")
    own.write_bytes(own.read_bytes()[:-7])
    with pytest.raises(zordev.DamagedFileError) as damaged:
        zordev.stored_devinfo(own)
    assert damaged.value.path == str(own)


def test_the_four_flag_combinations_split_the_parts_of_a_device():
    device = zordev.device("QZ7Y_D1")
    sets = [
        zordev.filter_parts(device="QZ7Y_D1", production_only=production, active_only=active)
        for production in (True, False)
        for active in (True, False)
    ]
    assert sorted(name for names in sets for name in names) == sorted(device.parts)
    assert "QZ7Y114R31C6" in sets[0]
    with_generic = zordev.filter_parts(family="QZSERIES", include_generic=True)
    assert with_generic[:-1] == zordev.filter_parts(family="QZSERIES")
    assert zordev.part(with_generic[-1]).family_name == "GENERIC"
    assert zordev.filter_parts(device="NONESUCH") == []
