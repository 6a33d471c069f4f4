"""Threads: eight threads loading and matching at once, each load with the
settings it was given and none other; and the GIL let go while a database
loads."""

import sys
import threading
import time

import zordev

GATED = "20 BB 19"  # enabled by ZOR_ALLOW_SFL_1V8


def test_eight_threads_load_and_match_with_their_own_settings(shipped):
    expected = shipped.match("EF 40 18").to_dict()
    part = zordev.devinfo().part("QZ7Y114R31C6").to_dict()
    failures = []
    start = threading.Barrier(8)

    def work(index):
        try:
            start.wait()
            for round in range(25):
                allowed = (index + round) % 2 == 0
                loaded = zordev.flash(allow=["SFL_1V8"]) if allowed else zordev.flash()
                if (loaded.match(GATED) is not None) != allowed:
                    failures.append(f"thread {index} round {round}: the gated record followed another load's settings")
                for database in (loaded, shipped):
                    if database.match(b"\xef\x40\x18").to_dict() != expected:
                        failures.append(f"thread {index}: a match gave another record")
                    if database.match("EF 60 1A") is not None:
                        failures.append(f"thread {index}: a miss matched")
                if round % 5 == 0 and zordev.devinfo().part("QZ7Y114R31C6").to_dict() != part:
                    failures.append(f"thread {index}: a device record differs")
        except Exception as failure:  # noqa: BLE001 - every failure of a thread is reported
            failures.append(f"thread {index}: {failure!r}")

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_the_gil_is_let_go_while_a_database_loads():
    # A loader thread loads for half a second. The switch interval is longer
    # than that, so a load that held the GIL would let the main thread run
    # only once the loader is done; loads that let it go let it run all the
    # while (it gives the GIL up on every turn).
    interval = sys.getswitchinterval()
    sys.setswitchinterval(2.0)
    turns = 0

    def loader():
        end = time.monotonic() + 0.5
        while time.monotonic() < end:
            zordev.flash()
            zordev.devinfo()

    thread = threading.Thread(target=loader)
    try:
        thread.start()
        while thread.is_alive():
            turns += 1
            time.sleep(0)
    finally:
        thread.join()
        sys.setswitchinterval(interval)
    assert turns >= 20
