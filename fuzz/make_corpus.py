#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses: the argument vectors of the parse cases in
tests/cli_parse.cpp plus a few odd vectors, encoded as argument_bytes.hpp describes (each NUL
ends a word); for the terminfo harness, the compiled terminal descriptions installed on this
machine (ncurses' database, MIT/X11 licence: see corpus/README.md) and a few parameterised
strings. File names are content hashes, so rerunning is idempotent.

    python3 fuzz/make_corpus.py
"""
import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent
CASES = ROOT.parent / "tests" / "cli_parse.cpp"

# The runner harness reads a word starting with 0x01 as a variable setting: the next byte picks
# the variable in the order of runner_options_property.cpp, the rest is its value.
THREADS, NOCAPTURE, UNSTABLE, SHUFFLE, SEED, TIME_UNIT = range(6)
ISOLATE = 9


def variable(index, value):
    return b"\x01" + bytes([index]) + value


def case_vectors():
    """The literal vectors handed to the parse entry by the cases, in source order."""
    source = CASES.read_text()
    calls = re.findall(r"(?:parsed_command|parse_from_args)\(\s*\{(.*?)\}\s*\)", source, re.S)
    vectors = [[w.encode() for w in re.findall(r'"((?:[^"\\]|\\.)*)"', call)] for call in calls]
    if len(vectors) < 43:
        raise SystemExit(f"found only {len(vectors)} vectors in {CASES}")
    return vectors


ODD_PARSE_VECTORS = [
    [],
    [b""],
    [b"mirrel"],
    [b"mirrel", b""],
    [b"mirrel", b"help"],
    [b"mirrel", b"help", b"live", b"start"],
    [b"mirrel", b"--help"],
    [b"mirrel", b"-V"],
    [b"mirrel", b"live"],
    [b"mirrel", b"live", b"start", b"-h"],
    [b"setup", b"list"],
    [b"mirrel", b"sned", b"t"],
    [b"mirrel", b"send", b"--deferd"],
    [b"mirrel", b"send", b"t\n\"q\"\t\\", b"\xff\xfe"],
    [b"mirrel", b"send", b"e\xcc\x81", b"\xe2\x80\x8b"],
    [b"mirrel", b"poll", b"id", b"--timeout", b"18446744073709551616"],
    [b"mirrel", b"poll", b"id", b"--timeout=+7", b"--pulse-interval"],
    [b"mirrel", b"_psyche-wrapper", b"me", b"600", b"-1", b"sess"],
    [b"mirrel", b"_psyche-wrapper", b"me", b"600", b"4294967296", b"sess"],
    [b"mirrel", b"new-alarm", b"me", b"5m", b"--message-file", b""],
    [b"mirrel", b"new-alarm", b"me", b"5m", b"--message-file", b"\xff/x", b"a", b"--b"],
    [b"mirrel", b"live", b"amend-signoff", b"me", b"-m", b"x", b"--", b"-y"],
    [b"mirrel", b"stop", b"--all", b"--all"],
    [b"mirrel", b"stop", b"id", b"extra"],
]

ODD_RUNNER_INPUTS = [
    [],
    [b"cli_parse"],
    [b"cli_parse", b"--list", b"--format", b"terse"],
    [b"cli_parse", b"--exact", b"parse_live_list"],
    [b"cli_parse", b"-h", b"--test-threads", b"0"],
    [b"cli_parse", b"--list", b"--list"],
    [b"cli_parse", b"-q", b"-q"],
    [b"cli_parse", b"--test-threads=x"],
    [b"cli_parse", b"--test-threads", b"99999999999999999999"],
    [b"cli_parse", b"--color", b"sometimes"],
    [b"cli_parse", b"-q", b"--format", b"pretty", b"--skip", b"live", b"--skip", b"send"],
    [b"cli_parse", b"--format", b"json"],
    [b"cli_parse", b"-Z", b"unstable-options", b"--format", b"junit", variable(UNSTABLE, b"1")],
    [b"cli_parse", b"-Zunstable-options", b"--shuffle-seed", b"18446744073709551615",
     variable(UNSTABLE, b"")],
    [b"cli_parse", b"--shuffle-seed", b"-1"],
    [b"cli_parse", b"-Z", b"unstable-options", b"--report-time", variable(UNSTABLE, b"1"),
     variable(TIME_UNIT, b"500,2000")],
    [b"cli_parse", b"-Z", b"unstable-options", variable(UNSTABLE, b"1"), variable(SHUFFLE, b"1"),
     variable(SEED, b"x")],
    [b"cli_parse", variable(THREADS, b"0"), variable(NOCAPTURE, b"0")],
    [b"cli_parse", b"--logfile", b"\xff", b"--", b"--list"],
    [b"cli_parse", b"--logfile"],
    [b"cli_parse", b"--list=yes", b"--bogus"],
    [b"", b"--ignored", b"--include-ignored"],
    [b"cli_parse", variable(ISOLATE, b"1")],
    [b"cli_parse", variable(ISOLATE, b"0"), b"--list"],
    [b"cli_parse", b"-Z", b"unstable-options", b"--force-run-in-process", variable(UNSTABLE, b""),
     variable(ISOLATE, b"")],
]


# Texts for the report escapes (the whole input is the text, not a word list).
MARKUP_TEXTS = [
    b"",
    b"parse_live_start",
    b"assertion `left == right` failed\n  left: \"a\"\n right: \"b\"",
    b"<testcase name=\"x\">&amp; 'q' </testcase>",
    b"tab\tcr\rnul\0bell\x07esc\x1b del\x7f",
    b"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 e\xcc\x81",
    b"\xff\xfe bad \xc3 cut",
    b"\xed\xa0\x80 surrogate, \xef\xbf\xbe non-character, \xf4\x8f\xbf\xbf last",
    b"\xc0\xaf overlong",
    b"&#10; &lt; already escaped \\u{7f}",
]


# Parameterised strings for the terminfo harness, which expands any input that is no compiled
# description: the colour strings of common terminals and every kind of directive.
TERMINFO_FORMATS = [
    b"\x1b[3%p1%dm",
    b"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
    b"\x1b[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m",
    b"%p1%{2}%*%{1}%+%Pa%ga%ga%+%d|%p2%p3%/%d|%{7}%{3}%m%d",
    b"%p1%:-5d|%p1%#x|%p1%03o|%p1%.4X|%p1% d|%'a'%c|%p1%!%d|%p1%~%d|%i%p1%d",
    b"%?%p1%t%?%p2%tA%eB%;%eC%;%p1%{1}%=%p1%{2}%>%A%p1%{3}%<%O%d%%",
]


def installed_descriptions():
    """Every compiled description installed here, once each."""
    found = {}
    for root in ("/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"):
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.is_file():
                data = path.read_bytes()
                found.setdefault(hashlib.sha1(data).hexdigest(), data)
    return list(found.values())


def encode(words):
    data = b"\0".join(words)
    # A last word that is empty needs its terminator, or it would vanish.
    if words and not words[-1]:
        data += b"\0"
    return data


def write_corpus(name, inputs, to_bytes=encode):
    folder = ROOT / "corpus" / name
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for item in inputs:
        data = to_bytes(item)
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    cases = case_vectors()
    write_corpus("fuzz_parse", cases + ODD_PARSE_VECTORS)
    # The runner's own corpus starts from its odd command lines and the case vectors taken as
    # filters, which exercises free words and "--"-like text.
    write_corpus("fuzz_runner_options", ODD_RUNNER_INPUTS + [[b"cli_parse"] + v[1:] for v in cases])
    write_corpus("fuzz_markup_escape", MARKUP_TEXTS, to_bytes=lambda text: text)
    write_corpus("fuzz_terminfo", installed_descriptions() + TERMINFO_FORMATS,
                 to_bytes=lambda data: data)


if __name__ == "__main__":
    main()
