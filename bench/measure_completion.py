#!/usr/bin/env python3
"""One completion request against the program's own --version run, whole processes started
alternately so both see the same machine; prints the median and the fastest of each and the
ratio of the medians.

    bench/measure_completion.py build/mirrel-parse [RUNS]
"""

import os
import statistics
import subprocess
import sys
import time


def timed(args, env):
    start = time.perf_counter()
    subprocess.run(args, env=env, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    plain = {k: v for k, v in os.environ.items() if k != "MIRREL_COMPLETE"}
    asking = dict(plain, MIRREL_COMPLETE="bash")
    cases = {
        "--version": ([program, "--version"], plain),
        "complete 'live st'": ([program, "live", "st"], asking),
        "complete 'poll myid --ses'": ([program, "poll", "myid", "--ses"], asking),
    }
    times = {name: [] for name in cases}
    for _ in range(runs):
        for name, (args, env) in cases.items():
            times[name].append(timed(args, env))
    base = statistics.median(times["--version"])
    for name, samples in times.items():
        median = statistics.median(samples)
        print(f"{name:28} median {median * 1e3:6.3f} ms  fastest {min(samples) * 1e3:6.3f} ms"
              f"  ratio to --version {median / base:5.3f}")


if __name__ == "__main__":
    main()
