"""Fixtures of the zelkelvo tests: the kelvo tool of the same build, a sample archive, a
damaged one, and a reader of PNG files."""

import os
import pathlib
import struct
import subprocess
import zlib

import numpy as np
import pytest

import zelkelvo

# zelkelvo is imported as Python finds it: installed (pip, a wheel), or from a build folder that
# PYTHONPATH names (build/<preset>/python).
ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("ZELKELVO_BUILD", ROOT / "build" / "default"))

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


@pytest.fixture
def damaged(tmp_path, sample):
    """The sample with an unknown light type, a colour without red and a cut representation."""
    path = tmp_path / "damaged.kelvo"
    with zelkelvo.open(sample) as source, zelkelvo.Writer(path) as target:
        for entry in source.entries():
            data = source.read(entry.name)
            if entry.name == "Product.kelvo":
                data = data.replace(b'"DirectionalLightSourceType"', b'"BogusLightSourceType"')
                data = data.replace(b'<BackgroundColor xsi:type="RGBAColorType" red=',
                                    b'<BackgroundColor xsi:type="RGBAColorType" rouge=')
            if entry.name == "Part_2.3DRep":
                data = data[: len(data) // 2]
            target.add(entry.name, data)
    return path


def read_png(path):
    """The pixels of an 8-bit PNG file as a uint8 array (height, width, channels)."""
    data = pathlib.Path(path).read_bytes()
    assert data.startswith(b"\x89PNG\r\n\x1a\n")
    chunks, at = {}, 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert crc == zlib.crc32(kind + body)
        chunks[kind] = chunks.get(kind, b"") + body
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert depth == 8
    channels = {0: 1, 4: 2, 2: 3, 6: 4}[colour]
    stride = width * channels
    raw = zlib.decompress(chunks[b"IDAT"])
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up, corner = previous[x], previous[x - channels] if x >= channels else 0
            if kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
            else:
                predictor = (0, left, up, (left + up) // 2)[kind]
            line[x] = (line[x] + predictor) & 0xFF
        rows.append(bytes(line))
        previous = line
    return np.frombuffer(b"".join(rows), np.uint8).reshape(height, width, channels)
