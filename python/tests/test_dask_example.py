"""The Dask example checks a folder of archives on a local cluster of two worker processes."""

import pathlib
import shutil
import subprocess
import sys

import pytest

import zelkelvo

pytest.importorskip("dask.distributed")

EXAMPLE = pathlib.Path(__file__).resolve().parents[1] / "examples" / "dask_check.py"


def test_dask_example_reports_every_archive_of_the_folder(tmp_path, sample, damaged):
    folder = tmp_path / "archives"
    folder.mkdir()
    for name in ("a", "c", "e"):
        shutil.copy(sample, folder / f"{name}.kelvo")
    shutil.copy(damaged, folder / "b.kelvo")
    (folder / "d.kelvo").write_text("not a zip archive")
    (folder / "notes.txt").write_text("not an archive name")
    run = subprocess.run([sys.executable, str(EXAMPLE), str(folder)], capture_output=True,
                         text=True, timeout=240)
    assert run.returncode == 1, run.stderr
    lines = run.stdout.splitlines()
    expected = []
    for name in "abcde":
        path = folder / f"{name}.kelvo"
        try:
            report = zelkelvo.check(path)
        except zelkelvo.Error as error:
            expected.append(f"{path}: cannot be checked: {error}")
            continue
        expected.append(f"{path}: {report['documents']} documents, {report['elements']} "
                        f"elements read, {report['failed']} failed")
    assert lines == expected + ["5 archives, 2 with problems"]
