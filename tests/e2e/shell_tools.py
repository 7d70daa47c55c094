"""Real interactive shells on a pseudo-terminal, for the completion
tables: bash with bash-completion loaded and zsh with its completion
system (compinit), each with one program's generated script.  A row is
the text typed before Tab; the result is the command line after the
completion and the candidates the shell listed, one per line."""

import os
import pty
import re
import select
import subprocess
import time

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
CONTROL = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[>=]|[\x07\x08]")


class Shell:
    def __init__(self, argv, env, cwd):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                     cwd=cwd, start_new_session=True)
        os.close(slave)
        self.out = b""

    def send(self, data):
        os.write(self.master, data)

    def until(self, marker, timeout=10):
        """Reads until marker has come; returns what came before it."""
        end = time.time() + timeout
        while marker not in self.out:
            left = end - time.time()
            assert left > 0, ("shell did not answer", marker, self.out[-2000:])
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    chunk = b""
                assert chunk, ("shell ended", self.out[-2000:])
                self.out += chunk
        before, self.out = self.out.split(marker, 1)
        return before

    def close(self):
        self.proc.kill()
        self.proc.wait()
        os.close(self.master)


def _parse(chunk, typed):
    """The candidates listed in what the shell echoed for one row."""
    text = CONTROL.sub(b"", chunk).decode(errors="replace").replace("\r", "")
    lines = [l.rstrip() for l in text.split("\n")]
    return [l for l in lines if l and not l.startswith("$ ") and typed.strip() not in l]


def _rows(shell, rows, show_line):
    results = []
    for typed in rows:
        # Typed, completed with one Tab (which lists the candidates when
        # there are several), the line shown, then wiped.
        shell.send(typed.encode() + b"\t")
        shell.send(show_line)
        chunk = shell.until(b"<<")
        line = shell.until(b">>").decode(errors="replace")
        shell.send(b"\x15")
        results.append((line, _parse(chunk, typed)))
    return results


def bash_complete(ctx, script, rows):
    """Each row typed into bash, which has bash-completion and script
    loaded; returns [(line, candidates)]."""
    env = ctx.env({"TERM": "dumb", "INPUTRC": "/dev/null", "PS1": "$ ", "PS2": "> "})
    shell = Shell(["bash", "--norc", "--noprofile", "-i"], env, ctx.path())
    try:
        shell.send(("source %s; source '%s'\n" % (BASH_COMPLETION, script)).encode())
        shell.send(b"bind 'set show-all-if-ambiguous on'; bind 'set completion-query-items 0';"
                   b" bind 'set page-completions off'; bind 'set bell-style none';"
                   b" bind 'set completion-display-width 0'\n")
        shell.send(b"bind -x '\"\\C-t\": printf \"<<%s>>\\n\" \"$READLINE_LINE\"'\n")
        shell.send(b"echo RE''ADY\n")
        shell.until(b"READY\r\n")
        return _rows(shell, rows, b"\x14")
    finally:
        shell.close()


def zsh_complete(ctx, functions_dir, rows):
    """Each row typed into zsh, whose completion system finds the scripts
    of functions_dir; returns [(line, candidates)], a candidate written
    "WORD -- DESCRIPTION" where the shell gives one."""
    env = ctx.env({"TERM": "dumb", "PS1": "$ ", "ZDOTDIR": ctx.path()})
    shell = Shell(["zsh", "-f", "-i"], env, ctx.path())
    try:
        shell.send(("fpath=('%s' $fpath); autoload -Uz compinit; compinit -u -D\n"
                    % functions_dir).encode())
        shell.send(b"zstyle ':completion:*' list-separator '--'; zstyle ':completion:*' menu no;"
                   b" zstyle ':completion:*:options' list-packed false; LISTMAX=0;"
                   b" COLUMNS=4000; setopt no_beep no_auto_menu no_list_ambiguous\n")
        shell.send(b"show-line() { print -r -- \"<<$BUFFER>>\" }; zle -N show-line;"
                   b" bindkey '^T' show-line\n")
        shell.send(b"echo RE''ADY\n")
        shell.until(b"READY\r\n")
        return _rows(shell, rows, b"\x14")
    finally:
        shell.close()
