"""Sweeps on a Dask cluster: voskel.sweep's points split into tasks that run on
the cluster's workers.

    >>> from dask.distributed import Client
    >>> import voskel.distributed
    >>> client = Client("tcp://scheduler:8786")
    >>> table = voskel.distributed.sweep(client, fuel={"CH4": 1}, ratio=np.arange(0.5, 1.5, 0.001),
    ...                                  pressure=np.geomspace(0.1, 100, 200), air_temperature=298.0)

Each task computes a range of consecutive points (in voskel.sweep's point
order) with the interpreter lock released, on the worker's share of its cores.
Without `to` the result is voskel.sweep's: the same dict of arrays, the same
values in point order, the same species columns (those the reactants can
form). With `to=FOLDER` every task writes its points as voskel-batch's
CSV (the same columns, as a voskel-batch shard writes them) to a
file of its own, named by its point range and written whole (a temporary file
renamed), and the call returns the files' paths in point order: for studies
larger than the client's memory.

Dask and its distributed scheduler come from Debian's python3-distributed.
"""

import numbers
import os
import tempfile

import numpy as np

import voskel

__all__ = ["sweep"]

def _threads(threads):
    """A task's threads: as asked, else the worker's share of the machine's cores."""
    if threads is not None:
        return threads
    try:
        from distributed import get_worker
        slots = max(1, int(getattr(get_worker(), "nthreads", 1)))
    except (ImportError, ValueError):
        slots = 1  # not on a worker
    return max(1, (os.cpu_count() or 1) // slots)


def _task(arguments, first, stop, folder, digits, threads):
    """One task, run on a worker: points first..stop-1."""
    arguments = dict(arguments, threads=_threads(threads))
    if folder is None:
        return voskel._sweep_range(first, stop, **arguments)
    text = voskel._sweep_range(first, stop, csv=True, **arguments)
    os.makedirs(folder, exist_ok=True)
    name = os.path.join(folder, f"points-{first:0{digits}d}-{stop - 1:0{digits}d}.csv")
    # Written whole or not at all: a task that dies, or is run again on
    # another worker, leaves no partial file under the final name.
    fd, staging = tempfile.mkstemp(dir=folder, prefix=".points-", suffix=".tmp")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(staging, 0o644 & ~_umask())
        os.replace(staging, name)
    except BaseException:
        try:
            os.unlink(staging)
        except FileNotFoundError:
            pass
        raise
    return name


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _gathered(futures, starts, total):
    """The tasks' tables (each with the sweep's columns) as voskel.sweep's one
    table: the whole table's arrays are made when the first part arrives and
    every part is copied into its place as it comes in, then let go, so that
    the client holds the table and a part or two, not every part beside
    their join."""
    from distributed import as_completed
    first_of = {future.key: first for future, first in zip(futures, starts)}
    table = None
    for future in as_completed(futures):
        part = future.result()
        first = first_of[future.key]
        future.release()
        if table is None:
            table = {key: np.empty(total, dtype=values.dtype) for key, values in part.items()}
        for key, values in part.items():
            table[key][first:first + len(values)] = values
        del part
    return table


def sweep(client, task_size=10000, to=None, **arguments):
    """voskel.sweep(**arguments) computed on the workers of a
    dask.distributed Client.

    client     a dask.distributed.Client
    task_size  points per task (consecutive point indices)
    to         None: return voskel.sweep's dict of arrays; a folder: every
               task writes its points there as points-FIRST-LAST.csv and the
               list of the files is returned, in point order
    arguments  voskel.sweep's (threads: per task; None, the worker's share of
               its machine's cores). `library` must name a file every worker
               can read; None lets each worker find its own (its current
               folder's VOSKEL.DAT, else its installed copy).

    The arguments are checked here, before anything is sent to the cluster:
    bad names or values raise TypeError or ValueError as voskel.sweep does.
    """
    if isinstance(task_size, bool) or not isinstance(task_size, numbers.Integral):
        raise TypeError(f"task_size: expected an integer, got {type(task_size).__name__}")
    if task_size < 1:
        raise ValueError("task_size: must be at least 1")
    if to is not None and not isinstance(to, (str, os.PathLike)):
        raise TypeError(f"to: expected a folder's path, got {type(to).__name__}")
    threads = arguments.pop("threads", None)
    if threads is not None:
        voskel._sweep_problem(**arguments, threads=threads)  # checks the count
    total = voskel._sweep_size(**arguments)
    folder = None if to is None else os.path.abspath(os.fspath(to))
    digits = max(1, len(str(max(total - 1, 0))))
    starts = range(0, total, int(task_size))
    futures = [client.submit(_task, arguments, first, min(first + task_size, total), folder, digits, threads,
                             pure=False, retries=2)
               for first in starts]
    if folder is not None:
        return list(client.gather(futures))
    if not futures:
        return voskel.sweep(**arguments, threads=1)
    return _gathered(futures, starts, total)

