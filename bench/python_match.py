"""The cost of a Python zordev.Flash.match call against the C++ call it makes,
in the same process on the same database: medians of per-call times of
batches, in turns. Goal: the Python call within 1 us of the C++ one."""

import statistics
import sys
import time

import zordev
import zordev_bench_native

CALLS = 20000
REPEATS = 25
GOAL_NS = 1000.0
# W25Q128JV, in the middle of the shipped records.
ANSWER = b"\xef\x40\x18"


def python_batch(call, calls):
    start = time.perf_counter_ns()
    for _ in range(calls):
        call()
    return (time.perf_counter_ns() - start) / calls


def loop_overhead(calls):
    start = time.perf_counter_ns()
    for _ in range(calls):
        pass
    return (time.perf_counter_ns() - start) / calls


def main():
    flash = zordev.flash()
    match = flash.match
    assert match(ANSWER) is not None
    forms = {"bytes": lambda: match(ANSWER), "text 'EF 40 18'": lambda: match("EF 40 18")}
    timings = {name: [] for name in forms}
    native, loops = [], []
    for _ in range(REPEATS):
        native += zordev_bench_native.time_match(ANSWER, CALLS, 1)
        loops.append(loop_overhead(CALLS))
        for name, call in forms.items():
            # The lambda's own call costs what a loop's call does; it is counted
            # as Python overhead, which only makes the figure larger.
            timings[name].append(python_batch(call, CALLS))
    cpp = statistics.median(native)
    print(f"C++ flash_id_database_mapping + record index (median of {REPEATS} x {CALLS}): {cpp:8.1f} ns")
    print(f"empty Python loop turn:                                           {statistics.median(loops):8.1f} ns")
    failed = False
    for name, values in timings.items():
        python = statistics.median(values)
        over = python - cpp
        verdict = "pass" if name != "bytes" or over <= GOAL_NS else "FAIL"
        failed = failed or verdict == "FAIL"
        goal = f"<= {GOAL_NS:.0f} ns over C++  {verdict}" if name == "bytes" else "(reported)"
        print(f"Python match({name}): {python:8.1f} ns, {over:8.1f} ns over C++   {goal}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
