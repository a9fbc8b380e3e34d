#!/usr/bin/env python3
"""Completion as a person gets it: a real shell in a terminal (tmux), keys typed and the screen
read back.

    shell_completion_test.py SHELL PROGRAM                 the adaptor sourced from the program
    shell_completion_test.py --installed SHELL PREFIX      the files installed under PREFIX

SHELL is bash, zsh or fish. Sourced, the shell's start-up file has the line the README gives.
Installed, it has none of ours: PREFIX/bin is on PATH and PREFIX/share where each shell's own
machinery looks (XDG_DATA_DIRS for bash-completion's loader and for fish, fpath before compinit
for zsh), which loads the completion file when mirrel-parse is first completed.

Exits 0 when every case holds, 1 when one does not, 77 (skipped) when the shell, tmux or, for
bash, Debian's bash-completion is not installed, saying which.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
WAIT = 10.0  # seconds for the screen to show what a case waits for
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


class Terminal:
    """One shell in its own tmux server (a private socket), 200 columns wide."""

    def __init__(self, command, env, workdir):
        self.socket = os.path.join(workdir, "tmux.sock")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", "200", "-y", "50",
                  "env", "-i", *[f"{k}={v}" for k, v in env.items()], *command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def text(self, literal):
        self.tmux("send-keys", "-t", "t", "-l", literal)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t").rstrip("\n")

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + WAIT
        while True:
            screen = self.screen()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"waited {WAIT}s for {what}; the screen:\n{screen}")
            time.sleep(0.05)

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def last_line(screen):
    lines = [line for line in screen.split("\n") if line.strip()]
    return lines[-1] if lines else ""


class Session:
    def __init__(self, terminal, prompt):
        self.t = terminal
        self.prompt = prompt
        self.t.wait_for(lambda s: last_line(s).startswith(prompt.rstrip()), "the first prompt")

    def fresh_line(self):
        # Clear the line and the screen, and wait for the bare prompt.
        self.t.keys("C-u")
        self.t.keys("C-l")
        self.t.wait_for(lambda s: s.strip() == self.prompt.strip(), "a clear screen")

    def tab(self, typed):
        """Types `typed` and a TAB, then a marker, so the screen is read only once the
        completion is done; returns the screen without the marker."""
        self.fresh_line()
        self.t.text(typed)
        self.t.keys("Tab")
        self.t.text("@")
        screen = self.t.wait_for(lambda s: "@" in s, "the marker after the completion")
        return screen.replace("@", "")

    def line_after_tab(self, typed):
        screen = self.tab(typed)
        for line in screen.split("\n"):
            if line.startswith(self.prompt) and "mirrel-parse" in line:
                return line[len(self.prompt):]
        raise AssertionError(f"no command line on the screen:\n{screen}")

    def listing(self, typed, words):
        """TAB offers several words: the shell lists them (fish and zsh at once, bash with
        show-all-if-ambiguous)."""
        self.fresh_line()
        self.t.text(typed)
        self.t.keys("Tab")
        return self.t.wait_for(lambda s: all(w in s.split("\n", 1)[-1] for w in words),
                               f"a listing of {words}")


def words_of(screen):
    return set(screen.replace("(", " ").replace(")", " ").split())


def run_cases(session, tmp):
    failures = []

    def check(name, condition, detail):
        print(("ok   " if condition else "FAIL ") + name)
        if not condition:
            failures.append(f"{name}:\n{detail}")

    # Several candidates: listed, and nothing else of the grammar beside them.
    screen = session.listing("mirrel-parse li", ["list", "list-working", "live"])
    below = words_of(screen.split("\n", 1)[-1])
    check("li<TAB> lists list, list-working and live",
          not below & {"setup", "poll", "reply", "whoami"}, screen)

    screen = session.listing("mirrel-parse live st", ["start", "stop"])
    below = words_of(screen.split("\n", 1)[-1])
    check("live st<TAB> lists start and stop", not below & {"list", "signoff", "setup"}, screen)

    # One candidate: completed in place, with its closing blank.
    line = session.line_after_tab("mirrel-parse poll myid --ses")
    check("poll myid --ses<TAB> completes --session-id",
          line == "mirrel-parse poll myid --session-id ", repr(line))

    # A path value: the shell's own file names, after a blank or after '='.
    path = os.path.join(tmp, "notes-alpha.txt")
    line = session.line_after_tab(f"mirrel-parse new-alarm a b --message-file {tmp}/notes-al")
    check("a path option completes a file name",
          line.startswith(f"mirrel-parse new-alarm a b --message-file {path}"), repr(line))
    line = session.line_after_tab(f"mirrel-parse new-alarm a b --message-file={tmp}/notes-al")
    check("a path after '=' completes a file name",
          line.startswith(f"mirrel-parse new-alarm a b --message-file={path}"), repr(line))

    # Words with blanks and quotes reach the program as the shell reads them.
    line = session.line_after_tab("mirrel-parse poll 'my id' --ps")
    check("a quoted word with a blank before the cursor",
          line == "mirrel-parse poll 'my id' --psyche ", repr(line))
    # Read as two words, 'a b' would fill both positionals and leave only options to offer.
    line = session.line_after_tab("mirrel-parse setup 'a b' ")
    check("a quoted word with a blank is one word", line == "mirrel-parse setup 'a b' ", repr(line))

    # Hidden commands are never offered: not by a prefix, nor typed nearly whole.
    for typed in ["mirrel-parse hook-", "mirrel-parse _psy", "mirrel-parse rep", "mirrel-parse sta"]:
        line = session.line_after_tab(typed)
        check(f"{typed.split()[-1]}<TAB> offers no hidden command", line == typed, repr(line))

    # File names are listed in the order the shell's own file completion lists them, sorted,
    # whatever order the directory holds them in.
    names = os.listdir(os.path.join(tmp, "many"))
    screen = session.listing(f"mirrel-parse new-alarm a b --message-file {tmp}/many/", names)
    below = screen.split("\n", 1)[-1]
    shown = sorted(names, key=below.index)
    check("file names are listed sorted", shown == sorted(names),
          f"listed in the order {shown}; the directory's is {names}\n{screen}")

    # After "--" a word is a value, never completed as an option.
    line = session.line_after_tab("mirrel-parse new-alarm a b -- --message-f")
    check("after -- no option is completed",
          line == "mirrel-parse new-alarm a b -- --message-f", repr(line))
    line = session.line_after_tab("mirrel-parse new-alarm a b --message-f")
    check("before -- the same word is completed",
          line.startswith("mirrel-parse new-alarm a b --message-file"), repr(line))
    return failures


def shell_setup(shell, prefix, home):
    """The command that starts the shell and its prompt: with the adaptor sourced from the
    program, or, given the prefix it is installed in, with no line of ours at all."""
    if shell == "bash":
        # bash-completion itself, as Debian's /etc/bash.bashrc loads it for every interactive
        # shell; its loader finds the installed file.
        rc = os.path.join(home, "bashrc")
        with open(rc, "w") as f:
            f.write(f"source {BASH_COMPLETION}\n")
            if prefix is None:
                f.write("source <(MIRREL_COMPLETE=bash mirrel-parse)\n")
            f.write("bind 'set show-all-if-ambiguous on'\n"
                    "bind 'set bell-style none'\n"
                    "PS1='$ '\n")
        return ["bash", "--noprofile", "--rcfile", rc, "-i"], "$ "
    if shell == "zsh":
        with open(os.path.join(home, ".zshrc"), "w") as f:
            if prefix is not None:
                site_functions = os.path.join(prefix, "share", "zsh", "site-functions")
                f.write(f"fpath=({site_functions} $fpath)\n")
            f.write("autoload -Uz compinit && compinit -u -D\n")
            if prefix is None:
                f.write("source <(MIRREL_COMPLETE=zsh mirrel-parse)\n")
            f.write("unsetopt beep\n"
                    "PS1='$ '\n")
        return ["zsh", "-d", "-i"], "$ "
    init = ("set -g fish_greeting; set -g fish_autosuggestion_enabled 0; "
            "function fish_prompt; echo -n '$ '; end")
    if prefix is None:
        return ["fish", "--no-config", "-i", "-C", init + "; MIRREL_COMPLETE=fish mirrel-parse | source"], "$ "
    # The configuration fish ships is what reads XDG_DATA_DIRS, so it is read; the user's own is
    # empty. Its first interactive start would make completions from every manual page of the
    # machine in the background, unless that was done before: the folder says it was.
    os.makedirs(os.path.join(home, ".local", "share", "fish", "generated_completions"))
    return ["fish", "-i", "-C", init], "$ "


def main():
    args = sys.argv[1:]
    installed = args[:1] == ["--installed"]
    if installed:
        args = args[1:]
    if len(args) != 2 or args[0] not in ("bash", "zsh", "fish"):
        print(__doc__)
        return 2
    shell = args[0]
    if installed:
        prefix = os.path.abspath(args[1])
        program = os.path.join(prefix, "bin", "mirrel-parse")
    else:
        prefix, program = None, os.path.abspath(args[1])
    missing = [tool for tool in ("tmux", shell) if shutil.which(tool) is None]
    if shell == "bash" and not os.path.exists(BASH_COMPLETION):
        missing.append("bash-completion")
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (CI installs them)")
        return SKIP

    with tempfile.TemporaryDirectory(prefix="completion-") as tmp:
        home = os.path.join(tmp, "home")
        os.mkdir(home)
        open(os.path.join(tmp, "notes-alpha.txt"), "w").close()
        os.mkdir(os.path.join(tmp, "other"))
        # Made in an order that is neither sorted nor its reverse (a tmpfs lists the newest first).
        os.mkdir(os.path.join(tmp, "many"))
        for name in ["kilo", "alpha", "zulu", "echo", "mike", "delta"]:
            open(os.path.join(tmp, "many", name), "w").close()
        env = {
            "PATH": os.path.dirname(program) + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "ZDOTDIR": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "TERM": "xterm",
            "LANG": "C.UTF-8",
        }
        if installed:
            env["XDG_DATA_DIRS"] = os.pathsep.join(
                [os.path.join(prefix, "share"), "/usr/local/share", "/usr/share"])
        command, prompt = shell_setup(shell, prefix, home)
        terminal = Terminal(command, env, tmp)
        try:
            failures = run_cases(Session(terminal, prompt), tmp)
        finally:
            terminal.close()
    if failures:
        print("\n\n".join(failures))
        return 1
    print(f"{shell}{' (installed)' if installed else ''}: every case held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
