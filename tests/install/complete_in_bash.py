#!/usr/bin/env python3
"""Types command lines into a real interactive bash on a pseudo-terminal and reports the words
that its completion leaves on each line, as a user at a terminal would see them.

Usage: complete_in_bash.py COMPLETION DIRECTORY CASE...
  COMPLETION is the completion file to source, DIRECTORY the working directory of the shell;
  each CASE is "KEYS|WORDS": the keys typed (a tab as \\t) and the words the line must hold
  afterwards, separated by spaces.
Every case runs three times: with bash's own COMP_WORDBREAKS, with "=" taken out of it, and with
the bash-completion package's setup loaded first where it is installed. Exits 1 on a wrong line.
"""

import os
import pty
import select
import sys
import time

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def read_until(fd, marker, timeout=20.0):
    data = b""
    end = time.monotonic() + timeout
    while marker not in data:
        left = end - time.monotonic()
        if left <= 0:
            raise SystemExit("bash gave no answer; last output: %r" % data[-300:])
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            chunk = b""
        if not chunk:
            raise SystemExit("bash ended; last output: %r" % data[-300:])
        data += chunk
    return data.decode(errors="replace")


class Shell:
    def __init__(self, directory):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": directory,
                   "TERM": "dumb", "INPUTRC": "/dev/null", "PS1": "$ ", "LANG": "C.UTF-8"}
            os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
        self.commands = 0

    # Runs a command line, typed as keys, and waits for it to end: it prints a number that its
    # echo on the terminal does not show as such.
    def run(self, keys):
        self.commands += 1
        os.write(self.fd, keys + b"; echo @$((%d + 1))@\n" % (self.commands - 1))
        return read_until(self.fd, b"@%d@" % self.commands)

    def close(self):
        os.write(self.fd, b"exit\n")
        os.waitpid(self.pid, 0)


def main():
    completion, directory = sys.argv[1], sys.argv[2]
    cases = []
    for case in sys.argv[3:]:
        keys, words = case.split("|", 1)
        cases.append((keys.replace("\\t", "\t"), words.split()))
    setups = [("bash's own word breaks", b"true"),
              ("no \"=\" among the word breaks", b"COMP_WORDBREAKS=${COMP_WORDBREAKS//=}")]
    if os.path.exists(BASH_COMPLETION):
        setups.append(("bash-completion loaded", b". " + BASH_COMPLETION.encode()))
    failures = 0
    for name, setup in setups:
        shell = Shell(directory)
        shell.run(b"bind 'set bell-style none'; " + setup + b"; . '" + completion.encode() + b"'")
        for keys, expected in cases:
            os.write(shell.fd, keys.encode())
            # Completion runs as the keys arrive; the line is read once it has had time to.
            time.sleep(0.2)
            # To the start of the line, then its words printed in angle brackets.
            out = shell.run(b"\x01printf '<%s>' \x05; echo")
            lines = [line for line in out.replace("\r", "").split("\n") if line.startswith("<")]
            got = lines[-1][1:-1].split("><") if lines else []
            if got != expected:
                failures += 1
                print("FAIL (%s): %r leaves %s, not %s"
                      % (name, keys, " ".join(got) or "nothing", " ".join(expected)))
        shell.close()
    sys.exit(1 if failures else 0)


main()
