#!/usr/bin/env python3
"""Whole-process measurements of runs with each test in a child process, side by side.

1. The parse suite with MIRREL_TEST_ISOLATE=1 and two workers, against the least such a run could
   cost: spawn_baseline starting 43 copies of a trivial static program, two at a time.
2. The cost per test in child processes, at 100 and at 10,000 tests, of a registry declared at
   compile time (static_suite) and of one built at run time (synthetic_suite).

Programs are run in turn (A B A B ...) so that load from other processes falls on each alike; each
ratio is taken pair by pair. Wall time is taken around each run, CPU time (user + system) is the
kernel's account of the finished process and everything it waited for. Prints median, min and max,
and the load average before and after.

usage: bench/measure_isolation.py BUILD_DIR [REPEAT]
"""
import os
import statistics
import subprocess
import sys
import time


def run_once(argv, env):
    with open(os.devnull, "w") as devnull:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdout=devnull, stderr=devnull, env=env)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} exited with {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime


def side_by_side(programs, repeat):
    """programs: [(argv, env, per)]; per divides each figure (tests per run). One warm-up each."""
    for argv, env, _ in programs:
        run_once(argv, env)
    samples = [([], []) for _ in programs]
    for _ in range(repeat):
        for (argv, env, per), (walls, cpus) in zip(programs, samples):
            wall, cpu = run_once(argv, env)
            walls.append(wall / per)
            cpus.append(cpu / per)
    return samples


def spread(values, scale=1.0, unit=""):
    return (f"{statistics.median(values) * scale:8.3f}{unit} "
            f"(min {min(values) * scale:.3f}, max {max(values) * scale:.3f})")


def ratios(a, b):
    return [x / y for x, y in zip(a, b)]


def main():
    build = sys.argv[1]
    repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    plain = {"TERM": "dumb", "PATH": os.environ.get("PATH", "")}
    isolated = dict(plain, MIRREL_TEST_ISOLATE="1")
    print(f"load average before: {os.getloadavg()}")

    suite, baseline = side_by_side([
        ([f"{build}/cli_parse", "--test-threads", "2"], isolated, 1),
        ([f"{build}/spawn_baseline", f"{build}/trivial_program", "43"], plain, 1),
    ], repeat)
    print("\nthe parse suite in child processes (2 workers) against 43 trivial static programs "
          "(2 at a time)")
    print(f"  suite     wall {spread(suite[0], 1e3, ' ms')}  cpu {spread(suite[1], 1e3, ' ms')}")
    print(f"  baseline  wall {spread(baseline[0], 1e3, ' ms')}  cpu {spread(baseline[1], 1e3, ' ms')}")
    print(f"  ratio     wall {spread(ratios(suite[0], baseline[0]), 1, 'x')}  "
          f"cpu {spread(ratios(suite[1], baseline[1]), 1, 'x')}")

    # A registry declared at compile time, as tests written with RUNNER_TEST or a static table are,
    # and one built at run time, which each child process builds again.
    for program, registry in (("static_suite", "a compile-time table"),
                              ("synthetic_suite", "a registry built at run time")):
        small, large = side_by_side([
            ([f"{build}/{program}", "100", "--test-threads", "2"], isolated, 100),
            ([f"{build}/{program}", "10000", "--test-threads", "2"], isolated, 10000),
        ], max(3, repeat // 4))
        print(f"\ncost per test in child processes (2 workers), {registry} ({program})")
        print(f"  100 tests     wall {spread(small[0], 1e6, ' us')}  cpu {spread(small[1], 1e6, ' us')}")
        print(f"  10,000 tests  wall {spread(large[0], 1e6, ' us')}  cpu {spread(large[1], 1e6, ' us')}")
        print(f"  10,000 / 100  wall {spread(ratios(large[0], small[0]), 1, 'x')}  "
              f"cpu {spread(ratios(large[1], small[1]), 1, 'x')}")
    print(f"\nload average after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
