"""Writer on one thread against several: the entries of a sample read back as bytes and written
again into a new archive, best of a few rounds each; the archives are checked to be byte for
byte the same.

    python3 python/bench/writer_threads_bench.py BUILD_DIR [SCALE] [ROUNDS] [CORES]

BUILD_DIR holds the kelvo tool and the module (build/bench after its preset's build of
zelkelvo_native and kelvo). CORES pins the process to that many of the cores it may run on
(default: all of them).
"""

import os
import pathlib
import sys
import tempfile
import time

from bench_support import import_module, make_sample

build = pathlib.Path(sys.argv[1]).resolve()
scale = sys.argv[2] if len(sys.argv) > 2 else "300"
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
if len(sys.argv) > 4 and hasattr(os, "sched_setaffinity"):
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:int(sys.argv[4])])
zelkelvo = import_module(build)

os.environ["SOURCE_DATE_EPOCH"] = "1700000000"  # one time for every archive, to compare them

with tempfile.TemporaryDirectory() as folder:
    source = pathlib.Path(folder) / "sample.kelvo"
    make_sample(build, source, scale)
    with zelkelvo.open(source) as archive:
        entries = [(entry.name, archive.read(entry.name)) for entry in archive.entries()]
    total = sum(len(data) for _, data in entries)
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print(f"scale {scale}: {len(entries)} entries, {total / 2**20:.1f} MiB, {cores} cores")

    def write(threads):
        target = pathlib.Path(folder) / f"{threads}.kelvo"
        best = float("inf")
        for _ in range(rounds):
            start = time.perf_counter()
            with zelkelvo.Writer(target, threads=threads) as writer:
                for name, data in entries:
                    writer.add(name, data)
            best = min(best, time.perf_counter() - start)
        return best, target.read_bytes()

    one, expected = write(1)
    print(f"threads=1     {one * 1e3:8.1f} ms")
    for threads in (2, 4, 8, None):
        took, data = write(threads)
        assert data == expected, f"threads={threads} wrote other bytes"
        print(f"threads={str(threads):4}  {took * 1e3:8.1f} ms ({one / took:.2f} times as fast)")
