#!/usr/bin/env python3
"""The C++ examples of our READMEs, compiled and run as tests.

Every ```cpp (or ```c++) block of a README carries, on the line before its fence, either

    <!-- example: FILE.cpp [in main] [links TARGET...] -->   compiled into a program and run
    <!-- not compiled: REASON -->                            shown only

"in main" puts the block's lines (its #include lines excepted) inside `int main() { ... }`, for a
fragment that shows a few calls. A block of program output may follow an example's, marked

    <!-- output of FILE.cpp [exit N] -->

whose first line is `$ ./PROGRAM ARGS...`: the program is run with those words and must exit with
N (0 when not given) and print the rest of the block, up to what changes from run to run or
from compiler to compiler: the run's time, thread ids, the directories before a source file's
name, the column of a failed check, and the order of result lines, which with several workers is
the order in which tests finish. An example with no output
block must run and exit with 0.

    readme_examples.py extract OUT_DIR README...   writes each example's source, its expected
                                                   output (NAME.expected) and OUT_DIR/manifest
                                                   (one line per example: NAME TARGET...)
    readme_examples.py check PROGRAM [EXPECTED]    runs one example and compares
"""

import os
import re
import subprocess
import sys

FENCE = re.compile(r"^```(\S*)")
EXAMPLE = re.compile(r"^<!-- example: (\S+)\.cpp( in main)?((?: links(?: [\w:]+)+)?) -->$")
NOT_COMPILED = re.compile(r"^<!-- not compiled: .+ -->$")
OUTPUT = re.compile(r"^<!-- output of (\S+)\.cpp(?: exit (\d+))? -->$")


def fenced_blocks(lines):
    """(language, line of the opening fence, the block's lines), in order."""
    index = 0
    while index < len(lines):
        match = FENCE.match(lines[index])
        if not match:
            index += 1
            continue
        start = index
        index += 1
        body = []
        while index < len(lines) and not lines[index].startswith("```"):
            body.append(lines[index])
            index += 1
        yield match.group(1), start, body
        index += 1


def as_main(body):
    includes = [line for line in body if line.startswith("#include")]
    statements = [line for line in body if not line.startswith("#include")]
    return includes + ["", "int main() {"] + ["    " + line if line else line
                                              for line in statements] + ["}"]


def write_if_changed(path, text):
    """Leaves a file that already says this alone, so a reconfigure rebuilds nothing."""
    if os.path.exists(path) and open(path, encoding="utf-8").read() == text:
        return
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def extract(out_dir, readmes):
    os.makedirs(out_dir, exist_ok=True)
    manifest, faults, examples, written = [], [], {}, set()
    for readme in readmes:
        lines = open(readme, encoding="utf-8").read().splitlines()
        for language, start, body in fenced_blocks(lines):
            marker = lines[start - 1] if start > 0 else ""
            place = f"{readme}:{start + 1}"
            if language in ("cpp", "c++"):
                example = EXAMPLE.match(marker)
                if example:
                    name = example.group(1)
                    if name in examples:
                        faults.append(f"{place}: a second example named {name}.cpp")
                    examples[name] = place
                    source = as_main(body) if example.group(2) else body
                    write_if_changed(os.path.join(out_dir, name + ".cpp"), "\n".join(source) + "\n")
                    written.add(name + ".cpp")
                    links = example.group(3).split()[1:]
                    manifest.append(" ".join([name] + links))
                elif not NOT_COMPILED.match(marker):
                    faults.append(f"{place}: a C++ block with neither `<!-- example: FILE.cpp -->`"
                                  " nor `<!-- not compiled: REASON -->` on the line before it")
            output = OUTPUT.match(marker)
            if output:
                name = output.group(1)
                if name not in examples:
                    faults.append(f"{place}: output of {name}.cpp, which no example above defines")
                elif not body or not body[0].startswith("$ ./"):
                    faults.append(f"{place}: an output block begins with `$ ./PROGRAM ARGS`")
                else:
                    write_if_changed(os.path.join(out_dir, name + ".expected"),
                                     f"{output.group(2) or 0}\n" + "\n".join(body) + "\n")
                    written.add(name + ".expected")
    if faults:
        sys.exit("\n".join(faults))
    # What a README no longer holds must not be compiled or compared any more.
    for stale in os.listdir(out_dir):
        if stale.endswith((".cpp", ".expected")) and stale not in written:
            os.remove(os.path.join(out_dir, stale))
    write_if_changed(os.path.join(out_dir, "manifest"), "".join(line + "\n" for line in manifest))


def normalised(text):
    """The output without what changes from run to run."""
    text = text.rstrip("\n")
    text = re.sub(r"finished in \d+\.\d+s", "finished in 0.00s", text)
    text = re.sub(r"(thread '[^']*') \(\d+\)", r"\1 (ID)", text)
    text = re.sub(r"(panicked at |--- \d+ of \d+ at )[^\s:]*/", r"\1", text)
    # The column of a check is the compiler's: g++ gives the call's opening parenthesis, clang 14
    # (with no std::source_location in libstdc++ 12) the start of the call.
    text = re.sub(r"((?:panicked at |--- \d+ of \d+ at )[^\s:]+:\d+):\d+:", r"\1:COLUMN:", text)
    # Result lines come in the order tests finish: compare each run of them as a set.
    lines, results = [], []
    for line in text.split("\n") + [None]:
        if line is not None and re.match(r"^test \S+ \.\.\. ", line):
            results.append(line)
            continue
        lines.extend(sorted(results))
        results = []
        if line is not None:
            lines.append(line)
    return "\n".join(lines)


def check(program, expected_path):
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith(("MIRREL_", "TEST_", "XML_OUTPUT_FILE"))}
    environment["NO_COLOR"] = "1"
    if expected_path is None:
        done = subprocess.run([program], env=environment, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"{program} exited with {done.returncode}\n{done.stdout}{done.stderr}")
        return
    status, command, *output = open(expected_path, encoding="utf-8").read().split("\n")
    words = command.split()[1:]
    done = subprocess.run([program] + words[1:], env=environment, capture_output=True, text=True)
    faults = []
    if done.returncode != int(status):
        faults.append(f"exited with {done.returncode}, the README says {status}")
    want, got = normalised("\n".join(output)), normalised(done.stdout)
    if want != got:
        faults.append("printed, after masking times, thread ids, directories and columns:\n" + got +
                      "\nthe README shows:\n" + want)
    if faults:
        sys.exit(f"{' '.join(words)}: " + "\n".join(faults) + "\nstandard error:\n" + done.stderr)


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "extract":
        extract(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "check":
        expected = sys.argv[3] if len(sys.argv) == 4 and os.path.exists(sys.argv[3]) else None
        check(sys.argv[2], expected)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
