"""voskel-batch against hostile surroundings, run as a user runs it: every
way the table or the chart cannot be written (exit 1, one line on standard
error, an old file left whole), another user's link in a shared folder, and
an installed tree without /proc. CTest passes the programs and the library
in VOSKEL_BATCH_PROGRAM, VOSKEL_PROGRAM and VOSKEL_SOURCE_LIBRARY."""
import os
import resource
import shutil
import signal
import stat
import subprocess

import pytest

BATCH = os.environ["VOSKEL_BATCH_PROGRAM"]
PROGRAM = os.environ["VOSKEL_PROGRAM"]
LIBRARY = os.environ["VOSKEL_SOURCE_LIBRARY"]
# A sweep whose table is about 100 KB.
SWEEP = ["--fuel", "H2:1,CO:2", "--ratio", "0.5:1.5:0.003", "--species", "CO2,H2O,NO", "--threads", "2"]


def batch(*args, **kw):
    kw.setdefault("timeout", 120)
    return subprocess.run([BATCH, "--library", LIBRARY, *args], capture_output=True, **kw)


def one_line(stderr):
    text = stderr.decode()
    return text.count("\n") == 1 and text.startswith("voskel-batch: ")


def test_a_full_device_fails_the_run_with_one_line(tmp_path):
    chart = ["--plot", "/dev/full", "--y", "T", "--x", "ratio"]
    with open("/dev/full", "wb") as full:
        r = subprocess.run([BATCH, "--library", LIBRARY, *SWEEP], stdout=full, stderr=subprocess.PIPE, timeout=120)
    assert r.returncode == 1 and one_line(r.stderr), r.stderr
    assert b"standard output: No space left on device" in r.stderr
    for args, named in ([["--output", "/dev/full"], b"--output"], [chart, b"--plot"]):
        r = batch(*SWEEP, *args)
        assert r.returncode == 1 and one_line(r.stderr), r.stderr
        assert named + b': cannot write "/dev/full": No space left on device' in r.stderr
    with open("/dev/full", "wb") as full:
        r = subprocess.run([BATCH, "--help"], stdout=full, stderr=subprocess.PIPE, timeout=60)
    assert r.returncode == 1 and one_line(r.stderr), r.stderr


def test_a_table_that_fails_leaves_no_chart_and_an_old_chart_whole(tmp_path):
    (tmp_path / "t.svg").write_text("old chart")
    r = batch(*SWEEP, "--output", "/dev/full", "--plot", str(tmp_path / "t.svg"), "--y", "T", "--x", "ratio")
    assert r.returncode == 1 and one_line(r.stderr)
    assert (tmp_path / "t.svg").read_text() == "old chart"
    assert sorted(os.listdir(tmp_path)) == ["t.svg"]


def test_a_closed_standard_output_fails_the_run(tmp_path):
    r = subprocess.run([BATCH, "--library", LIBRARY, *SWEEP, "--plot", str(tmp_path / "t.svg"), "--y", "T",
                        "--x", "ratio"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120,
                       preexec_fn=lambda: os.close(1))
    assert r.returncode == 1 and one_line(r.stderr), r.stderr
    assert b"standard output: Bad file descriptor" in r.stderr
    assert os.listdir(tmp_path) == [], "the chart of a run that failed, or the table in its place"


def test_a_broken_pipe_with_sigpipe_ignored_fails_the_run():
    read, write = os.pipe()
    os.close(read)

    def ignore_sigpipe():
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    try:
        r = subprocess.run([BATCH, "--library", LIBRARY, *SWEEP], stdout=write, stderr=subprocess.PIPE,
                           timeout=120, preexec_fn=ignore_sigpipe)
    finally:
        os.close(write)
    assert r.returncode == 1 and one_line(r.stderr), r.stderr
    assert b"Broken pipe" in r.stderr


def limited(size):
    """A child's file-size limit, as a file system with `size` bytes free would cut a write."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


def test_a_table_cut_by_a_full_file_system_leaves_the_old_file(tmp_path):
    old = tmp_path / "t.csv"
    old.write_text("old table\n")
    os.chmod(old, 0o640)
    r = batch(*SWEEP, "--output", str(old), preexec_fn=limited(64 * 1024))
    assert r.returncode == 1 and one_line(r.stderr), r.stderr
    assert b"--output: cannot write" in r.stderr and b"File too large" in r.stderr
    assert old.read_text() == "old table\n"
    assert os.listdir(tmp_path) == ["t.csv"], "a temporary file left behind"
    # Standard output sent to a file: the same limit, the same failure.
    with open(tmp_path / "out.csv", "wb") as out:
        r = subprocess.run([BATCH, "--library", LIBRARY, *SWEEP], stdout=out, stderr=subprocess.PIPE,
                           timeout=120, preexec_fn=limited(64 * 1024))
    assert r.returncode == 1 and one_line(r.stderr) and b"File too large" in r.stderr
    # Without the limit the table replaces the old file, which keeps its mode.
    r = batch(*SWEEP, "--output", str(old))
    assert r.returncode == 0, r.stderr
    assert old.read_text().startswith("point,problem,") and len(old.read_bytes()) > 64 * 1024
    assert stat.S_IMODE(os.stat(old).st_mode) == 0o640
    assert sorted(os.listdir(tmp_path)) == ["out.csv", "t.csv"]


def test_a_dash_and_dev_stdout_are_standard_output(tmp_path):
    for name in ("-", "/dev/stdout"):  # the latter a link to a pipe here
        r = batch("--fuel", "CH4", "--species", "CO2", "--output", name, cwd=tmp_path)
        assert r.returncode == 0 and r.stdout.startswith(b"point,problem,"), (name, r.stderr)
    assert os.listdir(tmp_path) == []


@pytest.mark.skipif(os.geteuid() != 0, reason="a link of another user can be planted only by root")
def test_another_users_link_in_a_shared_folder_is_not_followed(tmp_path):
    shared = tmp_path / "shared"
    shared.mkdir()
    os.chmod(shared, 0o1777)
    victim = tmp_path / "mine.csv"
    victim.write_text("my own table\n")
    for option in ("--output", "--plot"):
        link = shared / ("t" + option[2:])
        os.symlink(victim, link)
        os.lchown(link, 12345, 12345)
        extra = ["--y", "T", "--x", "ratio"] if option == "--plot" else []
        r = batch("--fuel", "CH4", "--species", "CO2", option, str(link), *extra)
        assert r.returncode == 2 and one_line(r.stderr), r.stderr
        assert b"is a link of another user: not followed" in r.stderr
        assert victim.read_text() == "my own table\n"
    # A link of root's (or one's own) is followed: the file it names is replaced.
    own = shared / "own.csv"
    os.symlink(victim, own)
    r = batch("--fuel", "CH4", "--species", "CO2", "--output", str(own))
    assert r.returncode == 0 and victim.read_text().startswith("point,problem,") and os.path.islink(own)


def test_the_library_and_its_messages(tmp_path):
    # No --library given: the message names no option.
    (tmp_path / "VOSKEL.DAT").write_text("not a library\n")
    r = subprocess.run([BATCH, "--fuel", "CH4", "--species", "CO2"], cwd=tmp_path, capture_output=True, timeout=60)
    assert r.returncode == 2 and one_line(r.stderr)
    assert r.stderr.startswith(b"voskel-batch: ./VOSKEL.DAT line 2: the file ends before"), r.stderr
    r = subprocess.run([BATCH, "--fuel", "CH4", "--library", str(tmp_path / "VOSKEL.DAT")], capture_output=True, timeout=60)
    assert r.returncode == 2 and r.stderr.startswith(b"voskel-batch: --library: ")


def unshare_works():
    if shutil.which("unshare") is None or os.geteuid() != 0:
        return False
    with open(BATCH, "rb") as f:
        if b"__asan_init" in f.read():
            return False  # the sanitizer runtime itself needs /proc
    r = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs none /proc"], capture_output=True, timeout=30)
    return r.returncode == 0


@pytest.mark.skipif(not unshare_works(), reason="a mount namespace with an empty /proc cannot be made here (or an instrumented build)")
def test_an_installed_tree_finds_its_library_without_proc(tmp_path):
    prefix = tmp_path / "prefix"
    (prefix / "bin").mkdir(parents=True)
    (prefix / "share" / "voskel").mkdir(parents=True)
    shutil.copy(BATCH, prefix / "bin" / "voskel-batch")
    shutil.copy(PROGRAM, prefix / "bin" / "voskel")
    shutil.copy(LIBRARY, prefix / "share" / "voskel" / "VOSKEL.DAT")
    work = tmp_path / "work"
    work.mkdir()
    installed = str(prefix / "share" / "voskel" / "VOSKEL.DAT")
    for command in ([str(prefix / "bin" / "voskel-batch"), "--fuel", "CH4", "--species", "CO2"],  # by its path
                    ["voskel-batch", "--fuel", "CH4", "--species", "CO2"],                        # by PATH
                    ["voskel", "--version"]):
        script = 'mount -t tmpfs none /proc && test ! -e /proc/self && exec "$@"'
        r = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", *command], cwd=work, capture_output=True,
                           timeout=120, env={"PATH": f"{prefix / 'bin'}:/usr/bin:/bin"})
        assert r.returncode == 0, (command, r.stderr)
        if command[0] == "voskel":
            assert ("library: " + installed).encode() in r.stdout, r.stdout
        else:
            assert b",converged," in r.stdout
