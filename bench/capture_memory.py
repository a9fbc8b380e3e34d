#!/usr/bin/env python3
"""Peak memory of a test's captured output, for each report format, passing and failing, with and
without --show-output, side by side with the same run under --no-capture (which holds nothing).

Each run writes its standard output to /dev/null and is timed by /usr/bin/time for its peak
resident set. The captured run and its --no-capture twin run one after the other, REPEAT times,
and the medians are compared: the extra memory divided by the bytes the test wrote is the cost
of holding its output (1.0 means the runner keeps exactly one copy).

usage: bench/capture_memory.py BUILD_DIR [REPEAT] [MIB ...]   (default: 3 runs of 10, 50, 200 MiB)
"""
import os
import statistics
import subprocess
import sys

FORMATS = [("pretty", []), ("terse", ["--format", "terse"]),
           ("json", ["-Z", "unstable-options", "--format", "json"]),
           ("junit", ["-Z", "unstable-options", "--format", "junit"])]
CASES = [("pass", "writes_and_passes"), ("fail", "writes_and_fails")]


def peak_kib(argv, mib):
    env = {"TERM": "dumb", "MIRREL_TEST_UNSTABLE": "1", "CAPTURE_MIB": str(mib)}
    with open(os.devnull, "w") as devnull:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=devnull,
                              stderr=subprocess.PIPE, env=env, text=True)
    if done.returncode not in (0, 101):
        sys.exit(f"{' '.join(argv)} exited with {done.returncode}: {done.stderr}")
    return int(done.stderr.strip().splitlines()[-1])


def main():
    build = sys.argv[1]
    repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    sizes = [int(s) for s in sys.argv[3:]] or [10, 50, 200]
    program = os.path.join(build, "capture_output_suite")
    print(f"{'MiB':>4} {'format':7} {'case':5} {'shown':6} {'peak':>9} {'no-capture':>11} "
          f"{'extra/captured':>15}")
    worst = 0.0
    for mib in sizes:
        for name, format_args in FORMATS:
            for case, test in CASES:
                for show in (False, True):
                    argv = [program, "--exact", test, "--test-threads", "1"] + format_args
                    if show:
                        argv.append("--show-output")
                    captured, bare = [], []
                    for _ in range(repeat):
                        captured.append(peak_kib(argv, mib))
                        bare.append(peak_kib(argv + ["--no-capture"], mib))
                    peak, base = statistics.median(captured), statistics.median(bare)
                    ratio = (peak - base) / (mib * 1024)
                    worst = max(worst, ratio)
                    print(f"{mib:>4} {name:7} {case:5} {'yes' if show else 'no':6} "
                          f"{peak / 1024:7.1f} M {base / 1024:9.1f} M {ratio:14.2f}x")
    print(f"\nlargest extra memory per captured byte: {worst:.2f}x")


if __name__ == "__main__":
    main()
