#!/usr/bin/env python3
"""A person at a terminal: the program runs under a pseudo-terminal and each
answer is typed only once its prompt has appeared, through start-up, one run
of the default problem and the stop. A prompt that is not flushed before its
read, or that is followed by a line end before the answer, fails the test.
The screen, with the terminal's echo of each typed answer and its Enter, must
then show the same lines as the transcript of the same session piped, with each
answer written after its prompt: no more empty lines, no fewer."""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20.0

# (text that must appear, answer typed after it)
DIALOGUE = [
    ("PRESS <RETURN> TO CONTINUE.", ""),
    ("PRESS <RETURN> TO CONTINUE.", ""),
    ("Option number? (0-9) ", "0"),
    ("Press <RETURN> to continue", ""),
    ("input and output? (Y/N) ", "N"),
    ("Do you want another run? (Y/N) ", "N"),
    ("STOP and lose this data: ARE YOU SURE? (Y/N)", "Y"),
    ("Stop - Program terminated.", None),
]


def screen(data):
    """The lines a terminal shows for this output: CR returns to the start of
    the line, LF starts the next one, and later text overwrites earlier."""
    lines = [[]]
    col = 0
    for ch in data.decode("latin-1"):
        if ch == "\r":
            col = 0
        elif ch == "\n":
            lines.append([])
            col = 0
        else:
            line = lines[-1]
            line.extend(" " * (col - len(line)))
            if col < len(line):
                line[col] = ch
            else:
                line.append(ch)
            col += 1
    return ["".join(line).rstrip(" ") for line in lines]


def piped_with_answers(program, work):
    """The piped transcript of the same session, each answer written after its
    prompt as the terminal's echo shows it."""
    answers = [a for _, a in DIALOGUE if a is not None]
    done = subprocess.run([program], input=("\n".join(answers) + "\n").encode(), cwd=work,
                          stdout=subprocess.PIPE, check=False, timeout=TIMEOUT)
    out = done.stdout
    pos = 0
    for prompt, answer in DIALOGUE:
        at = out.find(prompt.encode(), pos)
        if at < 0:
            sys.exit("FAIL: the piped transcript lacks %r" % prompt)
        pos = at + len(prompt)
        if answer is not None:
            out = out[:pos] + answer.encode() + out[pos:]
            pos += len(answer)
    return out


def main():
    program, library = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="voskel-tty-")
    shutil.copy(library, os.path.join(work, "VOSKEL.DAT"))
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execv(program, [program])
    seen = b""
    pos = 0
    try:
        for prompt, answer in DIALOGUE:
            want = prompt.encode()
            deadline = time.monotonic() + TIMEOUT
            while seen.find(want, pos) < 0:
                left = deadline - time.monotonic()
                if left <= 0:
                    sys.exit("FAIL: prompt never appeared: %r\nlast output: %r" % (prompt, seen[-400:]))
                ready, _, _ = select.select([fd], [], [], left)
                if ready:
                    try:
                        chunk = os.read(fd, 4096)
                    except OSError:
                        chunk = b""
                    if not chunk:
                        sys.exit("FAIL: output ended before %r" % prompt)
                    seen += chunk
            end = seen.find(want, pos) + len(want)
            if answer is not None:
                # Nothing may follow the prompt before the answer: the cursor
                # rests after the prompt's text, on its line.
                time.sleep(0.05)
                ready, _, _ = select.select([fd], [], [], 0)
                if ready:
                    extra = os.read(fd, 4096)
                    seen += extra
                if seen[end:].strip(b" ") not in (b"",):
                    sys.exit("FAIL: output after the prompt %r before the answer: %r" % (prompt, seen[end:]))
                os.write(fd, answer.encode() + b"\r")
            pos = end
        # The rest of the output, up to the program's end.
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        _, status = os.waitpid(pid, 0)
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            sys.exit("FAIL: exit status %r" % status)
        shown, piped = screen(seen), screen(piped_with_answers(program, work))
        if shown != piped:
            for i in range(max(len(shown), len(piped))):
                a = shown[i] if i < len(shown) else None
                b = piped[i] if i < len(piped) else None
                if a != b:
                    sys.exit("FAIL: the screen differs from the piped transcript at line %d:\n"
                             "  screen: %r\n  piped:  %r" % (i + 1, a, b))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
