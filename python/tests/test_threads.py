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
    # With a long switch interval a thread that holds the GIL through a load
    # lets no other Python code run until the load returns; the counting
    # thread gives the GIL up on every turn, so it runs only while a load
    # has let it go.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1.0)
    count = [0]
    done = threading.Event()

    def counter():
        while not done.is_set():
            count[0] += 1
            time.sleep(0)

    thread = threading.Thread(target=counter)
    try:
        thread.start()
        during = []
        for _ in range(20):
            before = count[0]
            zordev.flash()
            zordev.devinfo()
            during.append(count[0] - before)
    finally:
        done.set()
        thread.join()
        sys.setswitchinterval(interval)
    assert max(during) > 0
