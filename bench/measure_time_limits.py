#!/usr/bin/env python3
"""Whole-process measurements of time limits (MIRREL_TEST_TIMEOUT), in threads and in child
processes.

1. How soon a hung test is reported past its limit: hung_suite with 20 tests, 2 workers, a limit
   of 0.2 s, the JSON stream read as it is written; for each test, the time from its "started"
   line to its "failed" line, less the limit. Median and largest, per mode.
2. Memory with many timeouts: hung_suite with 100 and with 1,000 tests, a 0.05 s limit, 2
   workers; the runner's peak RSS (wait4) and the ratio; afterwards, the processes still running
   this program's image (ps), which must be none.
3. Without a limit, the parse suite costs what it did: cli_parse of this build against another
   (the main branch's), whole processes in turn, median wall time of each and the ratio.

usage: bench/measure_time_limits.py BUILD_DIR [OTHER_CLI_PARSE] [REPEAT]
"""
import json
import os
import statistics
import subprocess
import sys
import time

LIMIT = 0.2


def modes():
    plain = {k: v for k, v in os.environ.items()
             if k not in ("MIRREL_TEST_ISOLATE", "MIRREL_TEST_TIMEOUT", "TEST_TIMEOUT")}
    plain["MIRREL_TEST_UNSTABLE"] = "1"
    return {"threads": plain, "children": dict(plain, MIRREL_TEST_ISOLATE="1")}


def latencies(program, env):
    env = dict(env, MIRREL_TEST_TIMEOUT=str(LIMIT))
    process = subprocess.Popen([program, "20", "--test-threads", "2", "-Z", "unstable-options",
                                "--format", "json"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env, text=True)
    started, late = {}, []
    for line in process.stdout:
        now = time.perf_counter()
        event = json.loads(line)
        if event.get("type") != "test":
            continue
        if event["event"] == "started":
            started[event["name"]] = now
        elif event["event"] == "failed":
            late.append(now - started[event["name"]] - LIMIT)
    process.wait()
    return late


def peak_rss_kib(argv, env):
    with open(os.devnull, "w") as devnull:
        process = subprocess.Popen(argv, stdout=devnull, stderr=devnull, env=env)
        _, status, usage = os.wait4(process.pid, 0)
    return usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def left_running(program):
    ps = subprocess.run(["ps", "-eo", "pid=,args="], capture_output=True, text=True).stdout
    return [line for line in ps.splitlines() if program in line]


def wall(argv, env):
    with open(os.devnull, "w") as devnull:
        start = time.perf_counter()
        subprocess.run(argv, stdout=devnull, stderr=devnull, env=env, check=True)
        return time.perf_counter() - start


def main():
    build = sys.argv[1]
    other = sys.argv[2] if len(sys.argv) > 2 else None
    repeat = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    hung = os.path.abspath(os.path.join(build, "hung_suite"))
    suite = os.path.abspath(os.path.join(build, "cli_parse"))
    print(f"load average before: {os.getloadavg()}")

    print(f"\n1. reported past a {LIMIT} s limit (20 hung tests, 2 workers)")
    for name, env in modes().items():
        late = latencies(hung, env)
        print(f"  {name:9} {len(late)} timeouts: median {statistics.median(late) * 1e3:6.1f} ms, "
              f"largest {max(late) * 1e3:6.1f} ms")

    print("\n2. peak RSS with every test timing out at 0.05 s (2 workers)")
    for name, env in modes().items():
        env = dict(env, MIRREL_TEST_TIMEOUT="0.05")
        rss = {}
        for count in (100, 1000):
            rss[count], status = peak_rss_kib([hung, str(count), "--test-threads", "2", "-q"], env)
            assert status == 101, status
        time.sleep(0.5)
        left = left_running(hung)
        print(f"  {name:9} 100 tests {rss[100]:7d} KiB, 1000 tests {rss[1000]:7d} KiB, "
              f"ratio {rss[1000] / rss[100]:.2f}; processes left: {len(left)}")
        for line in left:
            print(f"    {line}")

    if other:
        print(f"\n3. the 43-case suite without a limit, {repeat} runs each, in turn")
        for name, env in modes().items():
            ours, theirs = [], []
            for _ in range(repeat):
                ours.append(wall([suite], env))
                theirs.append(wall([other], env))
            print(f"  {name:9} this build {statistics.median(ours) * 1e3:6.1f} ms, other "
                  f"{statistics.median(theirs) * 1e3:6.1f} ms, ratio "
                  f"{statistics.median(ours) / statistics.median(theirs):.3f}")
    print(f"\nload average after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
