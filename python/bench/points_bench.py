"""The cost of the bindings: every point of a scale-100 sample read through zelkelvo.points
against the C++ reader over the same elements (zelkelvo_points_bench), the documents parsed
once beforehand on both sides; also the same points read one element at a time from Python.

    python3 python/bench/points_bench.py BUILD_DIR [ROUNDS]

BUILD_DIR is a build with ZEL_BUILD_BENCH=ON (the bench preset: build/bench).
"""

import pathlib
import subprocess
import sys
import tempfile

import numpy as np
from bench_support import best_of, import_module, make_sample

build = pathlib.Path(sys.argv[1]).resolve()
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
zelkelvo = import_module(build)

with tempfile.TemporaryDirectory() as folder:
    archive_path = pathlib.Path(folder) / "scale100.kelvo"
    make_sample(build, archive_path, 100)
    line = subprocess.run([str(build / "python" / "zelkelvo_points_bench"), str(archive_path),
                           str(rounds)], check=True, capture_output=True, text=True).stdout
    native = dict(item.split("=") for item in line.split())
    with zelkelvo.open(archive_path) as archive:
        names = [e.name for e in archive.entries() if e.name.endswith(".3DRep")]
        sets = [archive.document(name).find("GeometricRepresentationSet") for name in names]

    bound, arrays = best_of(lambda: [zelkelvo.points(s, "Position") for s in sets], rounds)
    each, _ = best_of(lambda: [[zelkelvo.read_point(e) for e in s.findall("Position")]
                               for s in sets], rounds)
    points = np.concatenate(arrays)
    assert len(points) == int(native["points"])
    assert abs(points.sum() - float(native["checksum"])) < 1e-6 * max(1, abs(points.sum()))
    cxx = float(native["seconds"])
    count = len(points)
    print(f"{len(sets)} documents, {count} points, best of {rounds} rounds")
    print(f"C++ readers          {cxx * 1e3:8.3f} ms  {cxx / count * 1e9:7.1f} ns/point")
    print(f"zelkelvo.points      {bound * 1e3:8.3f} ms  {bound / count * 1e9:7.1f} ns/point"
          f"  ({bound / cxx:.2f} x C++)")
    print(f"read_point per item  {each * 1e3:8.3f} ms  {each / count * 1e9:7.1f} ns/point"
          f"  ({each / cxx:.2f} x C++)")
