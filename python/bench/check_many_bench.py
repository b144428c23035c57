"""check_many against check called in a loop: the same archives (copies of a sample), checked
one after another and on a pool of threads, best of a few rounds each.

    python3 python/bench/check_many_bench.py BUILD_DIR [COPIES] [SCALE] [ROUNDS]

BUILD_DIR holds the kelvo tool and the module (build/bench after its preset's build of
zelkelvo_native and kelvo).
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

build = pathlib.Path(sys.argv[1]).resolve()
copies = int(sys.argv[2]) if len(sys.argv) > 2 else 16
scale = sys.argv[3] if len(sys.argv) > 3 else "100"
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
sys.path.insert(0, str(build / "python"))
import zelkelvo  # noqa: E402


def best_of(call):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
    return best, result


with tempfile.TemporaryDirectory() as folder:
    first = pathlib.Path(folder) / "0.kelvo"
    subprocess.run([str(build / "tools" / "kelvo" / "kelvo"), "sample", str(first),
                    "--scale", scale], check=True, capture_output=True)
    paths = [first] + [shutil.copy(first, pathlib.Path(folder) / f"{i}.kelvo")
                       for i in range(1, copies)]
    loop, expected = best_of(lambda: [zelkelvo.check(path) for path in paths])
    print(f"{copies} archives at scale {scale}, {os.cpu_count()} processors")
    print(f"check in a loop        {loop * 1e3:8.1f} ms")
    for threads in (1, 2, 4, None):
        took, reports = best_of(lambda: zelkelvo.check_many(paths, threads=threads))
        assert reports == expected
        print(f"check_many threads={str(threads):4} {took * 1e3:8.1f} ms ({loop / took:.2f} times "
              "as fast)")
