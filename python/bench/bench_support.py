"""What the Python benchmarks share: the module of a build, a sample made by its kelvo, and the
best time of a few rounds."""

import pathlib
import subprocess
import sys
import time


def import_module(build):
    """Imports zelkelvo from the build folder build (its python/ folder) and returns it."""
    sys.path.insert(0, str(pathlib.Path(build) / "python"))
    import zelkelvo
    return zelkelvo


def make_sample(build, path, scale):
    """Writes a sample archive of that scale at path with the build's kelvo."""
    subprocess.run([str(pathlib.Path(build) / "tools" / "kelvo" / "kelvo"), "sample", str(path),
                    "--scale", str(scale)], check=True, capture_output=True)


def best_of(call, rounds):
    """The shortest time of rounds calls of call, in seconds, with the last call's result."""
    best = float("inf")
    result = None
    for _ in range(rounds):
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
    return best, result
