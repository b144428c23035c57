"""check_many against check called in a loop: the same archives (copies of a sample), checked
one after another and on a pool of threads, best of a few rounds each.

    python3 python/bench/check_many_bench.py BUILD_DIR [COPIES] [SCALE] [ROUNDS]

BUILD_DIR holds the kelvo tool and the module (build/bench after its preset's build of
zelkelvo_native and kelvo).
"""

import os
import pathlib
import shutil
import sys
import tempfile

from bench_support import best_of, import_module, make_sample

build = pathlib.Path(sys.argv[1]).resolve()
copies = int(sys.argv[2]) if len(sys.argv) > 2 else 16
scale = sys.argv[3] if len(sys.argv) > 3 else "100"
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
zelkelvo = import_module(build)

with tempfile.TemporaryDirectory() as folder:
    first = pathlib.Path(folder) / "0.kelvo"
    make_sample(build, first, scale)
    paths = [first] + [shutil.copy(first, pathlib.Path(folder) / f"{i}.kelvo")
                       for i in range(1, copies)]
    loop, expected = best_of(lambda: [zelkelvo.check(path) for path in paths], rounds)
    print(f"{copies} archives at scale {scale}, {os.cpu_count()} processors")
    print(f"check in a loop          {loop * 1e3:8.1f} ms")
    for threads in (1, 2, 4, None):
        took, reports = best_of(lambda: zelkelvo.check_many(paths, threads=threads), rounds)
        assert reports == expected
        print(f"check_many threads={str(threads):4}  {took * 1e3:8.1f} ms "
              f"({loop / took:.2f} times as fast)")
