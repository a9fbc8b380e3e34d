#!/usr/bin/env python3
"""The runner reads its environment in one place: the variables' names are spelled only in the
options stage (runner/src/options/), the environment is read only through the environment seam
(runner/src/platform/environment_*.cpp), and every variable told to users is described in
runner/README.md.

    runner_environment_layout_test.py REPOSITORY

Exits 0 when all of that holds, 1 with the places that break it.
"""

import pathlib
import re
import sys

ROW = re.compile(r'\{Variable::\w+, "([A-Za-z_][A-Za-z0-9_]*)", Reading::\w+,\s*'
                 r'&EnvironmentSettings::\w+, Audience::(\w+)')
READS = re.compile(r'\b(getenv|secure_getenv|_wgetenv|GetEnvironmentVariable[AW]?|environ)\b')


def main():
    root = pathlib.Path(sys.argv[1])
    source = root / "runner" / "src"
    table = (source / "options" / "environment_table.hpp").read_text()
    rows = ROW.findall(table)
    if len(rows) < 10:
        print(f"found only {len(rows)} rows in the environment table; has its layout changed?")
        return 1
    names = re.compile(r'\b(' + "|".join(re.escape(name) for name, _ in rows) + r')\b')

    problems = []
    for path in sorted(source.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        relative = path.relative_to(source).as_posix()
        seam = relative.startswith("platform/environment")
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if not relative.startswith("options/") and names.search(line):
                problems.append(f"{relative}:{number}: names a variable: {line.strip()}")
            read = READS.search(line)
            if read and not seam:
                problems.append(f"{relative}:{number}: reads the environment: {line.strip()}")

    readme = (root / "runner" / "README.md").read_text()
    for name, audience in rows:
        if audience != "internal" and not re.search(r'`' + re.escape(name) + r'`', readme):
            problems.append(f"runner/README.md does not describe `{name}`")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
