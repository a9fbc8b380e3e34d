#!/usr/bin/env python3
"""Whole-process measurements of the runner, side by side with a bare-threads baseline.

Each program runs REPEAT times with its standard output on /dev/null, under /usr/bin/time for
its peak resident set (a child spawned straight from Python would inherit the interpreter's
high-water mark). The wall time is taken around each run. The baseline and cli_parse runs are
interleaved so that load from other processes falls on both alike. Prints medians and the
per-test cost of the synthetic registry.

usage: bench/measure.py BUILD_DIR [REPEAT]
"""
import os
import statistics
import subprocess
import sys
import time


def run_once(argv):
    with open(os.devnull, "w") as devnull:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=devnull,
                              stderr=subprocess.PIPE, env={"TERM": "dumb"}, text=True)
        wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} exited with {done.returncode}")
    return wall, int(done.stderr.strip().splitlines()[-1])  # KiB


def measure_side_by_side(programs, repeat):
    samples = [([], []) for _ in programs]
    for _ in range(repeat):
        for argv, (walls, rss) in zip(programs, samples):
            wall, peak = run_once(argv)
            walls.append(wall)
            rss.append(peak)
    return [(statistics.median(w), statistics.median(r)) for w, r in samples]


def measure(argv, repeat):
    return measure_side_by_side([argv], repeat)[0]


def main():
    build = sys.argv[1]
    repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    rows = []
    baseline, cli = measure_side_by_side(
        [[f"{build}/thread_baseline"], [f"{build}/cli_parse", "--test-threads", "2"]], repeat)
    rows.append(("thread_baseline (43 empty threads, 2 at a time)", baseline))
    rows.append(("cli_parse --test-threads 2", cli))
    synthetic = {}
    for count in (1000, 10000, 100000):
        runs = max(3, repeat // (10 if count >= 100000 else 3 if count >= 10000 else 1))
        synthetic[count] = measure([f"{build}/synthetic_suite", str(count), "--test-threads", "2"], runs)
        rows.append((f"synthetic_suite {count}", synthetic[count]))

    print(f"{'program':52} {'median wall':>12} {'peak RSS':>10}")
    for name, (wall, rss) in rows:
        print(f"{name:52} {wall * 1000:9.2f} ms {rss / 1024:7.1f} MiB")
    wall, rss = cli
    print(f"\ncli_parse / baseline: wall {wall / baseline[0]:.2f}x, peak RSS {rss / baseline[1]:.2f}x")
    print("\nper test in the synthetic registry:")
    for count, (wall, rss) in synthetic.items():
        print(f"  {count:>7}: {wall / count * 1e6:6.2f} us, {rss / count * 1024:8.1f} bytes of peak RSS")


if __name__ == "__main__":
    main()
