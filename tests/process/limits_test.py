#!/usr/bin/env python3
"""The real program as a process among others: a file-size limit on the hard
copy's first and on a later record, a console output that cannot be written,
two executions in one folder, an input that is one endless line, and a
program that answers through pipes, each answer only once its prompt is
seen."""
import os
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 60.0
START = "\n\n"
RUN_COPY = "0\n\nY\n"        # run the default problem, RETURN at the pause, hard copy
ANOTHER = "\n"               # another run
STOP = "N\nY\n"
WRITTEN = b"Data and results are being appended to"
NOT_WRITTEN = b"The hard copy could not be written to file \"VOSKEL.OUT\"."
IN_USE = b"VOSKEL.OUT is in use by another execution in this folder."
STOPPED = b"Stop - Program terminated."

failures = []

# The prompts of start-up, one run of the default problem with its hard copy
# and the stop, each with the answer written once it has appeared.
DIALOGUE = [
    (b"PRESS <RETURN> TO CONTINUE.", ""),
    (b"PRESS <RETURN> TO CONTINUE.", ""),
    (b"Option number? (0-9) ", "0"),
    (b"Press <RETURN> to continue", ""),
    (b"input and output? (Y/N) ", "Y"),
    (b"Do you want another run? (Y/N) ", "N"),
    (b"ARE YOU SURE? (Y/N)", "Y"),
]
# How many times each prompt has appeared before the one answered.
PROMPTS_BEFORE = [sum(1 for q, _ in DIALOGUE[:i] if q == DIALOGUE[i][0]) for i in range(len(DIALOGUE))]


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def fresh(library):
    work = tempfile.mkdtemp(prefix="voskel-proc-")
    shutil.copy(library, os.path.join(work, "VOSKEL.DAT"))
    return work


def file_size_limit(nbytes):
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (nbytes, resource.RLIM_INFINITY))
    return limit


def run(program, work, text, **kw):
    return subprocess.run([program], input=text.encode(), cwd=work, stdout=kw.pop("stdout", subprocess.PIPE),
                          stderr=subprocess.PIPE, timeout=TIMEOUT, check=False, **kw)


def read(work, name="VOSKEL.OUT"):
    path = os.path.join(work, name)
    return open(path, "rb").read() if os.path.exists(path) else None


def main():
    program, library = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    dirs = []
    try:
        # One record written without a limit: the size a record has.
        work = fresh(library)
        dirs.append(work)
        run(program, work, START + RUN_COPY + STOP)
        one = read(work)
        check(one is not None and one.startswith(b"0\r\n"), "a record is written without a limit")
        record = len(one)

        # The limit below the first record: the write fails, the console says
        # so, the old file is whole and nothing is left beside it.
        work = fresh(library)
        dirs.append(work)
        old = b"results of an earlier execution\r\n"
        open(os.path.join(work, "VOSKEL.OUT"), "wb").write(old)
        done = run(program, work, START + RUN_COPY + STOP, preexec_fn=file_size_limit(record // 2))
        check(done.returncode == 0, "first record over the limit: status %d (killed by SIGXFSZ?)" % done.returncode)
        check(NOT_WRITTEN in done.stdout and WRITTEN not in done.stdout, "first record over the limit: console")
        check(done.stdout.rstrip().endswith(STOPPED), "first record over the limit: orderly stop")
        check(read(work) == old, "first record over the limit: old file whole")
        check(sorted(os.listdir(work)) == ["VOSKEL.DAT", "VOSKEL.OUT"], "first record: nothing left beside the file")

        # The limit between one and two records: the second is taken back,
        # the first stays whole, and the program goes on to a third run.
        work = fresh(library)
        dirs.append(work)
        done = run(program, work, START + RUN_COPY + ANOTHER + RUN_COPY + ANOTHER + "0\n\nN\n" + STOP,
                   preexec_fn=file_size_limit(record + record // 2))
        check(done.returncode == 0, "second record over the limit: status %d" % done.returncode)
        check(done.stdout.count(WRITTEN) == 1 and done.stdout.count(NOT_WRITTEN) == 1,
              "second record over the limit: one written, one not")
        check(done.stdout.count(b"Do you want another run?") == 3, "second record over the limit: three runs")
        check(read(work) == one, "second record over the limit: the first record whole, alone")

        # The console output to a file under the same limit: once the
        # transcript outgrows it, the program ends with status 1 and a message
        # on standard error; the record already written is kept.
        work = fresh(library)
        dirs.append(work)
        # The answers come from a file, so that all of them are there from the
        # start: the console then flushes only when its buffer is full, at the
        # same place in every execution. (From a pipe the program may catch up
        # with the answers and flush earlier, so the failing write, and what
        # was written before it, would depend on timing.)
        with tempfile.TemporaryFile() as transcript, tempfile.TemporaryFile() as answers:
            answers.write((START + RUN_COPY + ANOTHER + RUN_COPY + ANOTHER + RUN_COPY + STOP).encode())
            answers.seek(0)
            done = subprocess.run([program], stdin=answers, cwd=work, stdout=transcript, stderr=subprocess.PIPE,
                                  timeout=TIMEOUT, check=False, preexec_fn=file_size_limit(2 * record))
        check(done.returncode == 1, "console output over the limit: status %d" % done.returncode)
        check(b"console output cannot be written" in done.stderr, "console output over the limit: %r" % done.stderr)
        check(read(work) == one, "console output over the limit: the record kept")

        # A full output device.
        work = fresh(library)
        dirs.append(work)
        with open("/dev/full", "wb") as full:
            done = run(program, work, START + RUN_COPY + STOP, stdout=full)
        check(done.returncode == 1 and b"console output cannot be written" in done.stderr,
              "output to /dev/full: status %d, %r" % (done.returncode, done.stderr))

        # Two executions in one folder: A writes a record and waits at the
        # end-of-run question; B, started meanwhile, is told the file is in
        # use and writes nothing; A then writes its second record.
        work = fresh(library)
        dirs.append(work)
        a = subprocess.Popen([program], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        a.stdin.write((START + RUN_COPY).encode())
        a.stdin.flush()
        seen = b""
        deadline = time.monotonic() + TIMEOUT
        while WRITTEN not in seen and time.monotonic() < deadline:
            chunk = os.read(a.stdout.fileno(), 65536)
            if not chunk:
                break
            seen += chunk
        check(WRITTEN in seen, "two executions: A writes its first record")
        first = read(work)
        b = run(program, work, START + RUN_COPY + ANOTHER + RUN_COPY + STOP)
        check(b.returncode == 0 and b.stdout.count(IN_USE) == 2 and WRITTEN not in b.stdout,
              "two executions: B is told twice and writes nothing")
        check(read(work) == first, "two executions: A's record untouched by B")
        rest, _ = a.communicate((ANOTHER + RUN_COPY + STOP).encode(), timeout=TIMEOUT)
        check(a.returncode == 0 and WRITTEN in rest, "two executions: A writes its second record")
        check(read(work) == first + first, "two executions: A's two records, whole, in order")

        # A program answering through pipes writes each answer only once it
        # has read the prompt: every prompt must come out before its read
        # waits, or both sides wait for ever.
        work = fresh(library)
        dirs.append(work)
        p = subprocess.Popen([program], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        seen = b""
        answered = 0
        deadline = time.monotonic() + TIMEOUT
        for prompt, answer in DIALOGUE:
            while seen.count(prompt) <= PROMPTS_BEFORE[answered] and time.monotonic() < deadline:
                ready, _, _ = select.select([p.stdout], [], [], 0.5)
                if ready:
                    chunk = os.read(p.stdout.fileno(), 65536)
                    if not chunk:
                        break
                    seen += chunk
            if seen.count(prompt) <= PROMPTS_BEFORE[answered]:
                break
            p.stdin.write((answer + "\n").encode())
            p.stdin.flush()
            answered += 1
        if answered < len(DIALOGUE):
            p.kill()
        rest, _ = p.communicate(timeout=TIMEOUT)
        check(answered == len(DIALOGUE), "answers through pipes: %d of %d prompts seen before their answers"
              % (answered, len(DIALOGUE)))
        check(p.returncode == 0 and (seen + rest).rstrip().endswith(STOPPED), "answers through pipes: orderly stop")

        # An input that is one endless line (/dev/zero) is no answer: the
        # input has ended, with memory bounded.
        work = fresh(library)
        dirs.append(work)
        with open("/dev/zero", "rb") as zero:
            p = subprocess.Popen([program], cwd=work, stdin=zero, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, _ = p.communicate(timeout=TIMEOUT)
        check(p.returncode == 1 and b"the input ended" in out, "input from /dev/zero: status %d" % p.returncode)
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        check(usage.ru_maxrss < 200 * 1024, "input from /dev/zero: %d kB at most in use" % usage.ru_maxrss)
    finally:
        for d in dirs:
            shutil.rmtree(d, ignore_errors=True)
    if failures:
        sys.exit("%d failed" % len(failures))
    print("all passed")


if __name__ == "__main__":
    main()
