#!/usr/bin/env python3
"""Whole-process measurements of isolated runs (each test in a child process) against the same
programs run in process (each test on a thread), side by side.

0. The three ways of running the same tests side by side: in process, in child processes forked
   from the template, and in child processes started afresh (the same program with a thread
   started before main, which the runner cannot fork: static_suite_afresh, cli_parse_afresh),
   each against the floor of forking (fork_baseline: fork and _exit from a small static program,
   two at a time, as many children as tests).
1. The floor of starting processes: spawn_baseline starting 43 copies of a trivial static program,
   two at a time, against the parse suite isolated.
2. The parse suite (43 cases), two workers: isolated against in process.
3. 2,000 trivial tests of a compile-time registry (static_suite), two workers: isolated against in
   process.
4. The cost per test at 100 and at 10,000 tests, of a registry declared at compile time
   (static_suite) and of one built at run time (synthetic_suite), isolated and in process.

Programs are run in turn (A B A B ...) so that load from other processes falls on each alike; each
ratio is taken pair by pair. Wall time is taken around each run; CPU time (user + system) is the
kernel's account of the finished process and of every process it reaped, which in an isolated
run is every child and the template they are forked from: the CPU of the whole process tree.
Prints median, min and max, and the load average before and after.

usage: bench/measure_isolation.py BUILD_DIR [REPEAT] [--ways-only]   (--ways-only: part 0 alone)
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
    return [x / y if y > 0 else float("inf") for x, y in zip(a, b)]


def print_pair(names, pair, scale, unit):
    (a, b) = pair
    print(f"  {names[0]:<12}wall {spread(a[0], scale, unit)}  cpu {spread(a[1], scale, unit)}")
    print(f"  {names[1]:<12}wall {spread(b[0], scale, unit)}  cpu {spread(b[1], scale, unit)}")
    print(f"  {'ratio':<12}wall {spread(ratios(a[0], b[0]), 1, 'x')}  "
          f"cpu {spread(ratios(a[1], b[1]), 1, 'x')}")


def print_rows(names, samples, scale, unit):
    """Each row with its ratio to the first."""
    base = samples[0]
    for name, (walls, cpus) in zip(names, samples):
        print(f"  {name:<12}wall {spread(walls, scale, unit)}  cpu {spread(cpus, scale, unit)}")
    for name, (walls, cpus) in zip(names[1:], samples[1:]):
        print(f"  {name + ' / ' + names[0]:<24}wall {spread(ratios(walls, base[0]), 1, 'x')}  "
              f"cpu {spread(ratios(cpus, base[1]), 1, 'x')}")


def three_ways(build, program, args, count, repeat, plain, isolated):
    """In process, forked, started afresh and the fork floor, in one run; per test."""
    names = ("in process", "forked", "afresh", "fork floor")
    samples = side_by_side([
        ([f"{build}/{program}", *args], plain, count),
        ([f"{build}/{program}", *args], isolated, count),
        ([f"{build}/{program}_afresh", *args], isolated, count),
        ([f"{build}/fork_baseline", str(count)], plain, count),
    ], repeat)
    print_rows(names, samples, 1e6, " us")
    print_rows(names[1:3], samples[1:3], 1e6, " us")


def main():
    ways_only = "--ways-only" in sys.argv
    positional = [arg for arg in sys.argv[1:] if arg != "--ways-only"]
    build = positional[0]
    repeat = int(positional[1]) if len(positional) > 1 else 20
    plain = {"TERM": "dumb", "PATH": os.environ.get("PATH", "")}
    isolated = dict(plain, MIRREL_TEST_ISOLATE="1")
    print(f"load average before: {os.getloadavg()}")

    print("\nper test, 2,000 trivial tests of a compile-time registry (2 workers): in process, "
          "forked from the template, started afresh, and the floor of forking")
    three_ways(build, "static_suite", ["2000", "--test-threads", "2"], 2000, repeat, plain,
               isolated)
    print("\nper test, the parse suite (43 cases, 2 workers): the same four")
    three_ways(build, "cli_parse", ["--test-threads", "2"], 43, repeat, plain, isolated)

    if ways_only:
        print(f"\nload average after: {os.getloadavg()}")
        return

    suite = [f"{build}/cli_parse", "--test-threads", "2"]
    print("\nthe parse suite in child processes (2 workers) against 43 trivial static programs "
          "started two at a time (the floor of starting processes)")
    print_pair(("suite", "floor"), side_by_side([
        (suite, isolated, 1),
        ([f"{build}/spawn_baseline", f"{build}/trivial_program", "43"], plain, 1),
    ], repeat), 1e3, " ms")

    print("\nthe parse suite (43 cases, 2 workers): isolated against in process")
    print_pair(("isolated", "in process"),
               side_by_side([(suite, isolated, 1), (suite, plain, 1)], repeat), 1e3, " ms")

    trivial = [f"{build}/static_suite", "2000", "--test-threads", "2"]
    print("\n2,000 trivial tests, a compile-time registry (static_suite, 2 workers): "
          "isolated against in process")
    print_pair(("isolated", "in process"),
               side_by_side([(trivial, isolated, 1), (trivial, plain, 1)], repeat), 1e3, " ms")

    # A registry declared at compile time, as tests written with RUNNER_TEST or a static table are,
    # and one built at run time, which the template builds once for all its children.
    for program, registry in (("static_suite", "a compile-time table"),
                              ("synthetic_suite", "a registry built at run time")):
        for mode, env in (("in child processes", isolated), ("in process", plain)):
            small, large = side_by_side([
                ([f"{build}/{program}", "100", "--test-threads", "2"], env, 100),
                ([f"{build}/{program}", "10000", "--test-threads", "2"], env, 10000),
            ], max(3, repeat // 4))
            print(f"\ncost per test {mode} (2 workers), {registry} ({program})")
            print_pair(("10,000", "100"), (large, small), 1e6, " us")
    print(f"\nload average after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
