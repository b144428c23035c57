"""The example of the README runs on the sample and saves its texture as `kelvo image` does."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np

import zelkelvo

from conftest import read_png, run_kelvo

README = pathlib.Path(__file__).resolve().parents[1] / "README.md"


def test_readme_example_prints_the_structure_and_saves_the_texture(tmp_path, sample):
    script = re.search(r"```python\n(.*?)```", README.read_text(), re.S).group(1)
    shutil.copy(sample, tmp_path / "demo.kelvo")
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    output = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=environment,
                            capture_output=True, text=True, check=True).stdout
    lines = output.splitlines()
    assert lines[0] == "Reference3D 1 Sample"
    assert "Instance3D" in output and "ReferenceRep" in output and "RepFormat 16" in output

    with zelkelvo.open(sample) as archive:
        image = archive.document("Product.kelvo").find("ImageSet")[0]
    texture = zelkelvo.read(image)
    np.testing.assert_array_equal(read_png(tmp_path / "texture.png"), texture)
    run_kelvo("image", sample, "Product.kelvo", image.attrib["id"], "-o", tmp_path / "tool.png")
    assert (tmp_path / "texture.png").read_bytes() == (tmp_path / "tool.png").read_bytes()
