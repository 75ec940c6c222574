"""voskel.distributed.sweep on a local Dask cluster of two worker processes on
the loopback interface: the same table as voskel.sweep, whole after a worker
is killed mid-study, and per-task CSV files written whole."""
import csv
import glob
import os
import signal
import threading
import time

import numpy as np
import pytest

import voskel

distributed = pytest.importorskip("distributed")
import voskel.distributed  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None, silence_logs=50)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def same_table(got, want):
    assert list(got) == list(want)
    for key in want:
        assert got[key].dtype.kind == want[key].dtype.kind, key
        if want[key].dtype.kind == "f":
            np.testing.assert_array_equal(got[key], want[key], err_msg=key)  # NaN where NaN
        else:
            assert (got[key] == want[key]).all(), key


# A study whose species columns differ from task to task (rich points form
# species the lean ones lack), with a refused point (pressure 0) among them.
STUDY = dict(fuel={"CH4": 1}, ratio=[0.5, 0.9, 1.3, 1.8], pressure=[0.0, 1.0, 20.0],
             air_temperature=[298.0, 600.0])


def test_the_same_table_as_sweep(client, library):
    want = voskel.sweep(**STUDY, library=library, threads=2)
    for task_size in (1, 5, 24, 1000):
        same_table(voskel.distributed.sweep(client, task_size=task_size, library=library, **STUDY), want)
    assert set(want["status"]) == {"converged", "refused"}


def test_a_killed_worker_is_replaced_and_the_table_is_whole(client, library):
    study = dict(fuel={"CH4": 1}, ratio=np.linspace(0.5, 1.5, 2500).tolist(), pressure=[1.0, 5.0, 20.0, 50.0],
                 air_temperature=[298.0, 500.0, 700.0, 900.0], library=library)
    want = voskel.sweep(**study, threads=4)
    pids = client.run(os.getpid)
    killed = {}

    # The first worker seen computing a task of the study is killed there.
    def kill_mid_study():
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            busy = [w for w, tasks in client.processing().items() if tasks and w in pids]
            if busy:
                killed["pid"] = pids[busy[0]]
                os.kill(killed["pid"], signal.SIGKILL)
                killed["at"] = time.monotonic()
                return
            time.sleep(0.005)

    killer = threading.Thread(target=kill_mid_study)
    killer.start()
    got = voskel.distributed.sweep(client, task_size=500, threads=1, **study)
    done = time.monotonic()
    killer.join()
    assert killed and killed["at"] < done, "no worker was killed while the study ran"
    same_table(got, want)
    assert killed["pid"] not in client.run(os.getpid).values()  # the nanny started a new worker


def test_to_a_folder_one_whole_csv_per_task(client, library, tmp_path):
    paths = voskel.distributed.sweep(client, task_size=7, to=tmp_path / "study", library=library, **STUDY)
    assert [os.path.basename(p) for p in paths] == [
        "points-00-06.csv", "points-07-13.csv", "points-14-20.csv", "points-21-23.csv"]
    assert sorted(glob.glob(str(tmp_path / "study" / "*"))) == sorted(paths)  # no staging file left
    assert not glob.glob(str(tmp_path / "study" / ".*"))
    want = voskel.sweep(**STUDY, library=library, threads=1)
    rows = []
    for p in paths:
        with open(p, newline="") as f:
            table = list(csv.DictReader(f))
        rows += table
    assert [int(r["point"]) for r in rows] == list(want["point"])
    assert [r["status"] for r in rows] == list(want["status"])
    for name in ("T_K", "x_CO2", "x_NO"):
        for r, w in zip(rows, want[name]):
            assert (r[name] == "" and np.isnan(w)) or float(r[name]) == w


@pytest.mark.parametrize("arguments, error", [
    (dict(task_size=0), ValueError), (dict(task_size=2.5), TypeError), (dict(to=3), TypeError),
    (dict(ratio_unit="nonsense"), ValueError), (dict(threads=0), ValueError)])
def test_bad_arguments_are_refused_before_anything_is_sent(client, library, arguments, error):
    with pytest.raises(error):
        voskel.distributed.sweep(client, library=library, **dict(STUDY, **arguments))
