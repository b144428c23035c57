"""Writer on several threads: the same archive bytes whatever the number of threads, entry times
fixed per writer, and a failure on a compressing thread reported rather than lost."""

import os
import subprocess
import sys
import time
import zipfile

import numpy as np
import pytest

import zelkelvo

EPOCH = 1700000000


def entries_of(sample):
    """The sample's entries (one of them parsed, so that an Element goes through the writer too),
    then a large compressible entry with small ones behind it, an empty one and random bytes."""
    with zelkelvo.open(sample) as archive:
        entries = [(entry.name, archive.read(entry.name)) for entry in archive.entries()]
        entries[1] = (entries[1][0], archive.document(entries[1][0]))
    rng = np.random.default_rng(3)
    numbers = " ".join(f"{x:.6f}" for x in rng.uniform(-1e3, 1e3, size=400_000))
    entries.append(("large.xml", f"<Points>{numbers}</Points>".encode()))
    entries += [(f"small/{i}.xml", f"<Small n='{i}'/>".encode() * i) for i in range(40)]
    entries += [("empty.txt", b""), ("random.bin", rng.bytes(300_000))]
    return entries


def test_the_archive_is_the_same_whatever_the_threads(tmp_path, sample, monkeypatch):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", str(EPOCH))
    entries = entries_of(sample)
    written = {}
    for threads in (1, 2, 8, None):
        path = tmp_path / f"{threads}.kelvo"
        with zelkelvo.Writer(path, threads=threads) as writer:
            for name, content in entries:
                writer.add(name, content)
        written[threads] = path.read_bytes()
    assert all(data == written[1] for data in written.values())
    with zipfile.ZipFile(tmp_path / "1.kelvo") as oracle:
        assert oracle.testzip() is None
        assert oracle.namelist() == [name for name, _ in entries]
        for (name, content), info in zip(entries, oracle.infolist()):
            if isinstance(content, bytes):
                assert oracle.read(name) == content
            # Every entry carries the writer's one time (zip times are local, in 2 s steps).
            assert info.date_time == time.localtime(EPOCH - EPOCH % 2)[:6]


# Fills the address space once the writer holds the entry's bytes, so that compressing it fails
# on whichever thread takes it.
OUT_OF_MEMORY = """
import resource, sys, zelkelvo
path, threads = sys.argv[1], int(sys.argv[2])
large = bytes(256 << 20)
writer = zelkelvo.Writer(path, threads=threads)
writer.add("small.xml", b"<A/>")
with open("/proc/self/status") as status:
    size = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) << 10
limit = size + len(large) + (128 << 20)  # room for add's copy of the bytes, not for more
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
for call in (lambda: writer.add("large.bin", large), writer.close):
    try:
        call()
        print("ok")
    except zelkelvo.Error as error:
        print(error.code_name, error)
"""


@pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="no /proc to measure in")
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's shadow memory takes the address space")
@pytest.mark.parametrize("threads", [1, 4])
def test_a_failure_on_a_compressing_thread_is_reported_and_loses_the_archive(tmp_path, threads):
    target = tmp_path / "kept.kelvo"
    target.write_bytes(b"previous content")
    run = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY, str(target), str(threads)],
                         capture_output=True, text=True, check=True)
    added, closed = run.stdout.splitlines()
    # On one thread the add fails; on helpers the failure may come back at the add or at
    # close, and close never reports success after it.
    first = added if added != "ok" or threads == 1 else closed
    assert first == f"E_OUTOFMEMORY {target}: large.bin: out of memory (E_OUTOFMEMORY)"
    if first is added:
        assert closed == (f"E_FAIL {target}: the archive cannot be completed: "
                          "large.bin: out of memory (E_OUTOFMEMORY)")
    assert target.read_bytes() == b"previous content"
    assert [p.name for p in tmp_path.iterdir()] == ["kept.kelvo"]


def test_refused_entries_leave_the_archive_good_on_every_thread_count(tmp_path):
    path = tmp_path / "a.kelvo"
    with zelkelvo.Writer(path, threads=4) as writer:
        writer.add("a.xml", b"<A/>" * 10000)
        for name, match in (("a.xml", "already has an entry of that name"),
                            ("x" * 65536, "invalid entry name")):
            with pytest.raises(zelkelvo.Error, match=match) as failure:
                writer.add(name, b"<B/>")
            assert failure.value.code_name == "E_INVALIDARG"
        writer.add("b.xml", b"<B/>")
    with zelkelvo.open(path) as archive:
        assert [e.name for e in archive.entries()] == ["a.xml", "b.xml"]
        assert archive.read("a.xml") == b"<A/>" * 10000


COMPRESSION_LEVEL = """
import sys, zelkelvo
writer = zelkelvo.Writer(sys.argv[1], threads=4)
try:
    writer.add("a.xml", b"<A/>")
except zelkelvo.Error as error:
    print(error.code_name, error)
writer.add("b.xml", b"<B/>")  # refused too: the level is the writer's
"""


def test_a_compression_level_out_of_range_is_refused_at_add(tmp_path):
    run = subprocess.run([sys.executable, "-c", COMPRESSION_LEVEL, str(tmp_path / "a.kelvo")],
                         capture_output=True, text=True, env={**os.environ, "COMPRESSION_LEVEL": "12"})
    assert run.stdout == (f"E_INVALIDARG {tmp_path / 'a.kelvo'}: a.xml failed (E_INVALIDARG): "
                          "compression level 12 (COMPRESSION_LEVEL) is out of range -1 to 9\n")
    assert run.returncode == 1 and "b.xml failed" in run.stderr
    # An explicit level stands in for the variable's.
    subprocess.run([sys.executable, "-c", COMPRESSION_LEVEL.replace("threads=4", "level=1"),
                    str(tmp_path / "b.kelvo")], check=True, capture_output=True,
                   env={**os.environ, "COMPRESSION_LEVEL": "12"})


@pytest.mark.parametrize("threads, epoch, error", [
    (0, None, ValueError),
    (257, None, ValueError),
    (-1, None, ValueError),
    (True, None, TypeError),
    (2.0, None, TypeError),
    ("2", None, TypeError),
    (2, "1979", ValueError),
    (2, "17e8", ValueError),
])
def test_writer_thread_and_time_arguments(tmp_path, monkeypatch, threads, epoch, error):
    if epoch is not None:
        monkeypatch.setenv("SOURCE_DATE_EPOCH", epoch)
    with pytest.raises(error):
        zelkelvo.Writer(tmp_path / "a.kelvo", threads=threads)
    assert list(tmp_path.iterdir()) == []
