#!/usr/bin/env python3
"""The installed manual page as a person reads it: found by man under the prefix, read by groff
without a warning, and saying what the program's own help says, command by command.

    manual_page_test.py PREFIX      mirrel-parse installed under PREFIX (bin/, share/man/)

The help pages of PREFIX/bin/mirrel-parse, from `--help` down every shown subcommand, are the
reference: each command they list has a section of the page with its usage line, its about
text and every argument and option with its help, and the page has no other section. Exits 0
when all of it holds, 1 when not, 77 (skipped) when man or groff is not installed.
"""

import os
import re
import shutil
import subprocess
import sys

SKIP = 77
WIDTH = "100"


def plain(text):
    return " ".join(text.split())


def help_page(program, words):
    return subprocess.run([program, *words], check=True, capture_output=True, text=True).stdout


class Help:
    """One help page taken apart: about text, usage line, and the rows of each section."""

    def __init__(self, text):
        head, _, rest = text.partition("Usage: ")
        self.about = plain(head)
        usage, _, rest = rest.partition("\n")
        self.usage = plain(usage)
        self.sections = {}
        section = None
        for line in rest.split("\n"):
            if re.fullmatch(r"[A-Z][a-z]+:", line):
                section = self.sections.setdefault(line[:-1], [])
            elif line.strip() and section is not None:
                # "  left    right": the columns stand two or more blanks apart.
                left, _, right = line.strip().partition("  ")
                section.append((left, plain(right)))


def commands(program, path=()):
    """(words, Help) for the root and every shown subcommand below it, depth first; `help`
    subcommands included, as help lists them."""
    found = [(path, Help(help_page(program, path + ("--help",))))]
    for name, _ in found[0][1].sections.get("Commands", []):
        if name == "help":
            # The help subcommand's own page is asked of it by name.
            found.append((path + ("help",), Help(help_page(program, path + ("help", "help")))))
        else:
            found += commands(program, path + (name,))
    return found


def rendered_sections(text):
    """The page as man shows it, cut at its subsection headings ("   mirrel live start")."""
    sections, current = {}, None
    for line in text.split("\n"):
        if re.fullmatch(r"   \S.*", line):
            current = line.strip()
            sections[current] = []
        elif current is not None and not re.fullmatch(r"\S.*", line):
            sections[current].append(line)
        else:
            current = None
    return {name: plain("\n".join(lines)) for name, lines in sections.items()}


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    missing = [tool for tool in ("man", "groff") if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (CI installs them)")
        return SKIP
    prefix = os.path.abspath(sys.argv[1])
    program = os.path.join(prefix, "bin", "mirrel-parse")
    page = os.path.join(prefix, "share", "man", "man1", "mirrel.1")
    failures = []

    def check(name, condition, detail=""):
        print(("ok   " if condition else "FAIL ") + name)
        if not condition:
            failures.append(f"{name}:\n{detail}")

    groff = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
    check("groff -ww -z has nothing to say", groff.returncode == 0 and groff.stdout + groff.stderr == "",
          groff.stdout + groff.stderr)

    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "MANWIDTH": WIDTH,
           "MANPAGER": "cat", "PAGER": "cat", "HOME": os.environ.get("HOME", "/")}
    by_file = subprocess.run(["man", "-l", page], env=env, capture_output=True, text=True)
    check("man -l renders it", by_file.returncode == 0 and by_file.stderr == "", by_file.stderr)
    # Found as a user finds it: by name, with the prefix's manual pages on MANPATH.
    by_name = subprocess.run(["man", "1", "mirrel"], env={**env, "MANPATH": os.path.join(prefix, "share", "man")},
                             capture_output=True, text=True)
    check("man finds it by name under the prefix", by_name.returncode == 0 and by_name.stdout == by_file.stdout,
          by_name.stderr or by_name.stdout[:500])

    text = by_file.stdout
    listed = commands(program)
    root_help = listed[0][1]
    check("NAME: the program and its about text",
          f"mirrel - {root_help.about}" in plain(text.split("SYNOPSIS")[0]), text[:500])
    check("SYNOPSIS: the root's usage line", root_help.usage in plain(text.split("DESCRIPTION")[0]),
          text[:500])

    sections = rendered_sections(text)
    expected = {" ".join(("mirrel",) + path) for path, _ in listed[1:]}
    check("a section for each shown command and none other", set(sections) == expected,
          f"only on the page: {sorted(set(sections) - expected)}\n"
          f"only in help: {sorted(expected - set(sections))}")
    for hidden_mark in ("Hidden:", "Deprecated:"):
        check(f"no text of a hidden command ({hidden_mark})", hidden_mark not in text)

    for path, help in listed[1:]:
        name = " ".join(("mirrel",) + path)
        section = sections.get(name, "")
        # What help shows, in the order it shows it: usage, about, then each row's two columns.
        wanted = [help.usage, help.about]
        for title, rows in help.sections.items():
            if title == "Commands":
                continue  # each has a section of its own
            for left, right in rows:
                wanted += [left, right] if right else [left]
        position, missing = 0, []
        for piece in wanted:
            found = section.find(piece, position)
            if found < 0:
                missing.append(piece)
            else:
                position = found + len(piece)
        check(f"{name}: usage, about and each argument as help shows them", not missing,
              f"not found in this order: {missing}\nthe section: {section}")

    if failures:
        print("\n\n".join(failures))
        return 1
    print("the manual page: every case held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
