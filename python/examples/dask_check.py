"""Checks every Kelvo archive of a folder on a Dask cluster and prints one line per archive,
as `kelvo check` ends its report, then the number of archives with problems.

    python3 dask_check.py FOLDER              a LocalCluster of two worker processes here
    python3 dask_check.py FOLDER SCHEDULER    the cluster at SCHEDULER ("scheduler:8786")

The workers need zelkelvo installed and must see FOLDER at the same path (a shared file
system). Exits 0 when every archive passed, 1 when some have problems or cannot be read.
"""

import pathlib
import sys

from dask.distributed import Client, LocalCluster

import zelkelvo


def check_folder(client, folder):
    """(path, report or the exception that check raised) for each archive, in name order."""
    paths = sorted(str(path) for path in pathlib.Path(folder).glob("*.kelvo"))
    futures = client.map(zelkelvo.check, paths)
    outcomes = []
    for path, future in zip(paths, futures):
        try:
            outcomes.append((path, future.result()))
        except (OSError, zelkelvo.Error) as error:
            outcomes.append((path, error))
    return outcomes


def main(arguments):
    folder = arguments[0]
    if len(arguments) > 1:
        client = Client(arguments[1])
    else:
        client = Client(LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                     dashboard_address=None))
    with client:
        outcomes = check_folder(client, folder)
    failed = 0
    for path, outcome in outcomes:
        if isinstance(outcome, Exception):
            print(f"{path}: cannot be checked: {outcome}")
            failed += 1
        else:
            print(f"{path}: {outcome['documents']} documents, {outcome['elements']} elements "
                  f"read, {outcome['failed']} failed")
            failed += outcome["failed"] > 0
    print(f"{len(outcomes)} archives, {failed} with problems")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
