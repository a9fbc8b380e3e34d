#!/usr/bin/env python3
"""Completion as a person gets it: a real shell in a terminal (tmux), its adaptor sourced from
the program itself, keys typed and the screen read back.

    shell_completion_test.py SHELL PROGRAM     SHELL: bash, zsh or fish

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

    # After "--" a word is a value, never completed as an option.
    line = session.line_after_tab("mirrel-parse new-alarm a b -- --message-f")
    check("after -- no option is completed",
          line == "mirrel-parse new-alarm a b -- --message-f", repr(line))
    line = session.line_after_tab("mirrel-parse new-alarm a b --message-f")
    check("before -- the same word is completed",
          line.startswith("mirrel-parse new-alarm a b --message-file"), repr(line))
    return failures


def shell_setup(shell, program_dir, home):
    """The command that starts the shell with the adaptor sourced, and its prompt."""
    if shell == "bash":
        rc = os.path.join(home, "bashrc")
        with open(rc, "w") as f:
            f.write(f"source {BASH_COMPLETION}\n"
                    "source <(MIRREL_COMPLETE=bash mirrel-parse)\n"
                    "bind 'set show-all-if-ambiguous on'\n"
                    "bind 'set bell-style none'\n"
                    "PS1='$ '\n")
        return ["bash", "--noprofile", "--rcfile", rc, "-i"], "$ "
    if shell == "zsh":
        with open(os.path.join(home, ".zshrc"), "w") as f:
            f.write("autoload -Uz compinit && compinit -u -D\n"
                    "source <(MIRREL_COMPLETE=zsh mirrel-parse)\n"
                    "unsetopt beep\n"
                    "PS1='$ '\n")
        return ["zsh", "-d", "-i"], "$ "
    init = ("set -g fish_greeting; set -g fish_autosuggestion_enabled 0; "
            "function fish_prompt; echo -n '$ '; end; "
            "MIRREL_COMPLETE=fish mirrel-parse | source")
    return ["fish", "--no-config", "-i", "-C", init], "$ "


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("bash", "zsh", "fish"):
        print(__doc__)
        return 2
    shell, program = sys.argv[1], os.path.abspath(sys.argv[2])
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
        env = {
            "PATH": os.path.dirname(program) + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "ZDOTDIR": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "TERM": "xterm",
            "LANG": "C.UTF-8",
        }
        command, prompt = shell_setup(shell, os.path.dirname(program), home)
        terminal = Terminal(command, env, tmp)
        try:
            failures = run_cases(Session(terminal, prompt), tmp)
        finally:
            terminal.close()
    if failures:
        print("\n\n".join(failures))
        return 1
    print(f"{shell}: every case held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
