"""Fixtures of the zelkelvo tests: the kelvo tool of the same build and a sample archive."""

import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("ZELKELVO_BUILD", ROOT / "build" / "default"))
if "zelkelvo" not in sys.modules:
    sys.path.insert(0, str(BUILD / "python"))

KELVO = pathlib.Path(os.environ.get("ZELKELVO_KELVO", BUILD / "tools" / "kelvo" / "kelvo"))


def run_kelvo(*arguments, check=True):
    """Runs the kelvo tool; returns the finished process."""
    return subprocess.run([str(KELVO), *map(str, arguments)], capture_output=True, text=True,
                          check=check)


@pytest.fixture(scope="session")
def sample(tmp_path_factory):
    """The archive `kelvo sample` writes at scale 1."""
    path = tmp_path_factory.mktemp("sample") / "sample.kelvo"
    run_kelvo("sample", path)
    return path
