"""The example of the README runs on the sample and writes a PNG of its texture."""

import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np

import zelkelvo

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

    png = (tmp_path / "texture.png").read_bytes()
    assert png.startswith(b"\x89PNG\r\n\x1a\n")
    chunks, at = {}, 8
    while at < len(png):
        (length,) = struct.unpack(">I", png[at:at + 4])
        kind, data = png[at + 4:at + 8], png[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", png[at + 8 + length:at + 12 + length])
        assert crc == zlib.crc32(kind + data)
        chunks[kind] = data
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (width, height, depth, colour) == (16, 16, 8, 2)
    rows = np.frombuffer(zlib.decompress(chunks[b"IDAT"]), np.uint8).reshape(16, 1 + 16 * 3)
    assert not rows[:, 0].any()
    with zelkelvo.open(sample) as archive:
        texture = zelkelvo.read(archive.document("Product.kelvo").find("ImageSet")[0])
    np.testing.assert_array_equal(rows[:, 1:].reshape(16, 16, 3), texture)
