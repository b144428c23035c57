"""Archives: reading the sample, writing with Writer and reading back, the guarantees of the
output archive, threads, and the extension codec."""

import errno
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import struct
import threading
import warnings
import zipfile

import numpy as np
import pytest

import zelkelvo

from conftest import run_kelvo


def test_sample_entries_and_bytes(sample):
    with zelkelvo.open(sample) as archive:
        entries = archive.entries()
        names = [entry.name for entry in entries]
        assert names[:2] == ["Manifest.xml", "Product.kelvo"]
        assert "SampleAnnotations.bin" in names and "Part_4.3DRep" in names
        for entry in entries:
            assert isinstance(entry, zelkelvo.Entry) and entry.method == "deflate"
            assert len(archive.read(entry.name)) == entry.size
        manifest = archive.read("Manifest.xml")
        assert manifest == run_kelvo("cat", sample, "Manifest.xml").stdout.encode()


@pytest.mark.parametrize("name, entry", [
    ("Product.kelvo", "Product.kelvo"),
    ("urn:KELVO:Representation:loc:Part_2.3DRep", "Part_2.3DRep"),
    ("Product.kelvo#3", "Product.kelvo"),
])
def test_resource_names_resolve_by_the_library_rule(sample, name, entry):
    with zelkelvo.open(str(sample).encode()) as archive:
        assert archive.read(name) == archive.read(entry)
        assert archive.document(name).to_xml() == zelkelvo.parse(archive.read(entry)).to_xml()


def test_sample_values(sample):
    with zelkelvo.open(sample) as archive:
        model = archive.document("Product.kelvo")
        part = archive.document("urn:KELVO:Representation:loc:Part_1.3DRep")
    session = model.find("DefaultSessionProperties")
    assert zelkelvo.read(session.find("BackgroundColor")) == pytest.approx(
        (32 / 255, 48 / 255, 64 / 255, 1), abs=1e-3)
    assert [light.kind for light in map(zelkelvo.read, session.findall("Light"))] == [
        "directional", "point", "spot"]
    assert zelkelvo.read(model.find("DefaultView")[0]).far_plane == 5000
    image = zelkelvo.read(model.find("ImageSet")[0])
    assert image.shape == (16, 16, 3) and tuple(image[0, 0]) == (240, 140, 20)
    textured = zelkelvo.read(model.find("GraphicMaterialSet")[1])
    np.testing.assert_array_equal(textured.texture, image)
    geometry = part.find("GeometricRepresentationSet")
    points = zelkelvo.points(geometry, "Position")
    assert points.shape == (128, 3)
    # The radius of part 1's sphere is 10 with a wobble of 5 %.
    assert np.all(np.abs(np.linalg.norm(points, axis=1) - 10) <= 0.5 + 1e-9)
    normals = np.array([zelkelvo.read(e) for e in geometry.findall("Direction")])
    np.testing.assert_allclose(np.linalg.norm(normals, axis=1), 1, rtol=1e-9)


@pytest.mark.parametrize("call, name", [
    (lambda a: a.read("Missing.xml"), "Missing.xml"),
    (lambda a: a.document("urn:KELVO:Representation:loc:Part_99.3DRep"), "Part_99"),
    (lambda a: a.document("SampleAnnotations.bin"), "SampleAnnotations.bin:1:"),
])
def test_missing_and_unreadable_documents(sample, call, name):
    with zelkelvo.open(sample) as archive:
        with pytest.raises(zelkelvo.Error, match=name) as failure:
            call(archive)
    assert failure.value.code_name == "E_FAIL"


def test_open_failures_and_closed_archive(tmp_path, sample):
    not_zip = tmp_path / "plain.kelvo"
    not_zip.write_text("not a zip archive")
    with pytest.raises(zelkelvo.Error, match="cannot be opened") as failure:
        zelkelvo.open(not_zip)
    assert failure.value.code_name == "E_FAIL"
    with pytest.raises(TypeError):
        zelkelvo.open(12)
    archive = zelkelvo.open(sample)
    model = archive.document("Product.kelvo")
    archive.close()
    with pytest.raises(ValueError, match="closed"):
        archive.entries()
    with pytest.raises(ValueError, match="closed"):
        archive.read("Manifest.xml")
    assert model.find("Header") is not None  # elements outlive their archive


def file_cases(tmp_path, sample):
    """(call, the OSError subclass, its errno, the path it names) for files that cannot be had."""
    folder = tmp_path / "folder.kelvo"
    folder.mkdir()
    missing = tmp_path / "missing.kelvo"
    deep = tmp_path / "no" / "such" / "folder.kelvo"
    return [
        (lambda: zelkelvo.open(missing), FileNotFoundError, errno.ENOENT, missing),
        (lambda: zelkelvo.open(folder), IsADirectoryError, errno.EISDIR, folder),
        (lambda: zelkelvo.check(missing), FileNotFoundError, errno.ENOENT, missing),
        (lambda: zelkelvo.check_many([sample, missing]), FileNotFoundError, errno.ENOENT,
         missing),
        (lambda: zelkelvo.Writer(deep), FileNotFoundError, errno.ENOENT, deep),
        (lambda: zelkelvo.Writer(folder), IsADirectoryError, errno.EISDIR, folder),
    ]


def test_files_that_cannot_be_had_raise_the_os_error_open_raises(tmp_path, sample):
    for call, kind, number, path in file_cases(tmp_path, sample):
        with pytest.raises(kind) as failure:
            call()
        assert (failure.value.errno, failure.value.filename) == (number, str(path))
        assert failure.value.strerror == os.strerror(number)


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no device that is always full")
def test_a_write_that_fails_raises_the_os_error_of_its_errno():
    writer = zelkelvo.Writer("/dev/full")  # a device is written in place, at close
    writer.add("a.xml", b"<A/>" * 1000)
    with pytest.raises(OSError) as failure:
        writer.close()
    assert (failure.value.errno, failure.value.filename) == (errno.ENOSPC, "/dev/full")


PERMISSION_CALLS = """
import sys, zelkelvo
archive, target = sys.argv[1:]
for call in (lambda: zelkelvo.open(archive), lambda: zelkelvo.check(archive),
             lambda: zelkelvo.Writer(target)):
    try:
        call()
    except PermissionError as error:
        print(error.errno, error.filename)
"""


@pytest.mark.skipif(not hasattr(os, "geteuid"), reason="POSIX permissions")
def test_files_without_permission_raise_permission_error(sample):
    # Permissions do not bind the superuser: as root, the calls run as nobody.
    user = "nobody" if os.geteuid() == 0 else None
    base = pathlib.Path(tempfile.mkdtemp())
    try:
        base.chmod(0o755)
        locked, readonly = base / "locked", base / "readonly"
        locked.mkdir()
        readonly.mkdir()
        shutil.copy(sample, locked / "a.kelvo")
        locked.chmod(0o700 if user else 0o000)
        readonly.chmod(0o755 if user else 0o555)
        archive, target = locked / "a.kelvo", readonly / "b.kelvo"
        run = subprocess.run([sys.executable, "-c", PERMISSION_CALLS, str(archive), str(target)],
                             user=user, capture_output=True, text=True, check=True)
        assert run.stdout.splitlines() == [f"{errno.EACCES} {archive}"] * 2 + [
            f"{errno.EACCES} {target}"]
    finally:
        for folder in base.iterdir():
            folder.chmod(0o700)
        shutil.rmtree(base)


def test_a_path_or_name_with_a_nul_is_refused_before_any_file_is_touched(tmp_path, sample):
    target = tmp_path / "kept.kelvo"
    target.write_bytes(sample.read_bytes())
    kept = target.read_bytes()
    nul = str(target) + "\0zzz"
    calls = [
        lambda: zelkelvo.open(nul),
        lambda: zelkelvo.open(nul.encode()),
        lambda: zelkelvo.Writer(nul),
        lambda: zelkelvo.check(nul),
        lambda: zelkelvo.check_many([target, nul]),
    ]
    with zelkelvo.open(target) as archive, zelkelvo.Writer(tmp_path / "new.kelvo") as writer:
        calls += [lambda: archive.read("Manifest.xml\0x"),
                  lambda: archive.document("Product.kelvo\0x"),
                  lambda: writer.add("a.xml\0b.xml", b"data")]
        for call in calls:
            with pytest.raises(ValueError, match="null"):
                call()
        for call in (lambda: archive.read(b"Manifest.xml"),
                     lambda: archive.document(b"Product.kelvo"),
                     lambda: writer.add(b"a.xml", b"data")):
            with pytest.raises(TypeError, match="bytes"):
                call()
        writer.add("a.xml", b"data")
    assert target.read_bytes() == kept
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.kelvo", "new.kelvo"]


def test_records_that_disagree_are_read_with_a_warning(tmp_path, sample):
    """An end record that counts fewer entries than the directory holds: every entry is read,
    as Python's zipfile reads them, and the module warns."""
    path = tmp_path / "fewer.kelvo"
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("a.xml", "<A/>")
        archive.writestr("b.xml", "<B/>")
    data = bytearray(path.read_bytes())
    end = data.rfind(b"PK\x05\x06")
    data[end + 8:end + 12] = struct.pack("<HH", 1, 1)
    path.write_bytes(data)
    with pytest.warns(zelkelvo.ArchiveWarning, match="counts 1 entries.*holds 2") as caught:
        archive = zelkelvo.open(path)
    assert caught[0].filename == __file__  # the warning points at the caller
    with archive, zipfile.ZipFile(path) as oracle:
        assert [entry.name for entry in archive.entries()] == oracle.namelist()
        assert archive.read("b.xml") == oracle.read("b.xml")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        zelkelvo.open(sample).close()  # a sound archive gives none
        with pytest.raises(zelkelvo.ArchiveWarning):
            zelkelvo.open(path)


def test_entries_above_max_entry_size_are_refused(tmp_path):
    path = tmp_path / "large.kelvo"
    with zelkelvo.Writer(path) as writer:
        writer.add("large.xml", b"<A>" + b"x" * 5000 + b"</A>")
        writer.add("small.xml", b"<A/>")
    with zelkelvo.open(path) as archive:
        assert len(archive.read("large.xml")) == 5007  # the default is far above
    with zelkelvo.open(path, max_entry_size=5006) as archive:
        assert archive.read("small.xml") == b"<A/>"
        for call in (archive.read, archive.document):
            with pytest.raises(zelkelvo.Error, match="larger than 5006 bytes.*max_entry_size"):
                call("large.xml")
    with zelkelvo.open(path, max_entry_size=5007) as archive:
        assert archive.document("large.xml").text == "x" * 5000
    for bad in (0, 2 ** 32):
        with pytest.raises(ValueError, match="max_entry_size"):
            zelkelvo.open(path, max_entry_size=bad)


def build_model():
    model = zelkelvo.Element("Model", {"xmlns:xsi": "http://www.w3.org/2001/XMLSchema-instance"})
    model.append(zelkelvo.write_header("Round trip", "tests", created=0, author="tests"))
    session = zelkelvo.Element("DefaultSessionProperties")
    model.append(session)
    session.append(zelkelvo.write_light(zelkelvo.Light("spot", outer_angle=20,
                                                       position=(1, 2, 3)), "Light"))
    geometry = zelkelvo.Element("GeometricRepresentationSet")
    model.append(geometry)
    rng = np.random.default_rng(7)
    points = rng.uniform(-1e3, 1e3, size=(300, 3))
    for xyz in points:
        geometry.append(zelkelvo.write_point(xyz, "Position"))
    images = zelkelvo.Element("ImageSet")
    model.append(images)
    pixels = rng.integers(0, 256, size=(8, 5, 4), dtype=np.uint8)
    images.append(zelkelvo.write_image(pixels, "Image", 3))
    return model, points, pixels


def test_writer_round_trip(tmp_path):
    model, points, pixels = build_model()
    path = tmp_path / "out.kelvo"
    with zelkelvo.Writer(path) as writer:
        writer.add("Manifest.xml", zelkelvo.parse("<Manifest><Root>Main.kelvo</Root></Manifest>"))
        writer.add("Main.kelvo", model)
        writer.add("raw.bin", b"\x00\x01binary")
        writer.add("empty.txt", b"")
    with zelkelvo.open(path) as archive:
        assert [e.name for e in archive.entries()] == [
            "Manifest.xml", "Main.kelvo", "raw.bin", "empty.txt"]
        assert archive.read("raw.bin") == b"\x00\x01binary"
        assert archive.read("empty.txt") == b""
        back = archive.document("Main.kelvo")
    # Numbers are written with ten significant digits.
    np.testing.assert_allclose(zelkelvo.points(back.find("GeometricRepresentationSet"),
                                               "Position"), points, rtol=1e-9)
    np.testing.assert_array_equal(zelkelvo.read(back.find("ImageSet")[0]), pixels)
    light = zelkelvo.read(back.find("DefaultSessionProperties")[0])
    assert (light.kind, light.outer_angle, light.position) == ("spot", 20, (1, 2, 3))
    assert back.find("Header").find("Author").text == "tests"


@pytest.mark.parametrize("level, method", [(None, "deflate"), (0, "stored"), (9, "deflate")])
def test_writer_level(tmp_path, level, method):
    path = tmp_path / "level.kelvo"
    with zelkelvo.Writer(path, level=level) as writer:
        writer.add("a.xml", zelkelvo.Element("A", None, "x" * 1000))
    with zelkelvo.open(path) as archive:
        (entry,) = archive.entries()
    assert entry.method == method and entry.size > 1000
    assert (entry.compressed_size < entry.size) == (method == "deflate")


def test_target_is_replaced_only_by_a_complete_archive(tmp_path):
    path = tmp_path / "kept.kelvo"
    path.write_bytes(b"previous content")
    with pytest.raises(RuntimeError):
        with zelkelvo.Writer(path) as writer:
            writer.add("a.xml", zelkelvo.Element("A"))
            raise RuntimeError("the block fails")
    writer = zelkelvo.Writer(path)
    writer.add("a.xml", zelkelvo.Element("A"))
    del writer  # dropped without close
    assert path.read_bytes() == b"previous content"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.kelvo"]
    with zelkelvo.Writer(path) as writer:
        writer.add("a.xml", zelkelvo.Element("A"))
        with pytest.raises(zelkelvo.Error, match="a.xml"):
            writer.add("a.xml", b"again")  # an entry name the archive already has
    with zelkelvo.open(path) as archive:
        assert archive.document("a.xml").name == "A"
    with pytest.raises(ValueError, match="closed"):
        writer.add("b.xml", b"late")


def test_writer_argument_errors(tmp_path):
    with pytest.raises(ValueError):
        zelkelvo.Writer(tmp_path / "a.kelvo", level=10)
    with zelkelvo.Writer(tmp_path / "b.kelvo") as writer:
        with pytest.raises(TypeError):
            writer.add("a.xml", "text is neither an Element nor bytes")


def test_threads_read_archives_at_once(sample):
    with zelkelvo.open(sample) as reference:
        expected = {name: reference.document(name).to_xml()
                    for name in (e.name for e in reference.entries()) if name.endswith("Rep")}
    shared = zelkelvo.open(sample)
    results, failures = [], []

    def work(own):
        try:
            archive = zelkelvo.open(sample) if own else shared
            for _ in range(5):
                for name, xml in expected.items():
                    results.append(archive.document(name).to_xml() == xml)
        except Exception as error:  # reported below, with the thread's failure
            failures.append(error)

    threads = [threading.Thread(target=work, args=(i % 2 == 0,)) for i in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    shared.close()
    assert failures == [] and len(results) == 6 * 5 * len(expected) and all(results)


def test_extension_codec_round_trip(sample):
    xml = '<Notes id="1">Pr\u00fcfma\u00df 3 &amp; &lt;4&gt;<Note a="x"/></Notes>'
    binary = zelkelvo.encode_extension("Notes", xml)
    assert isinstance(binary, bytes) and b"\x00" not in binary
    assert zelkelvo.encode_extension("Notes", xml.encode()) == binary
    text = zelkelvo.decode_extension("Notes", binary)
    assert zelkelvo.parse(text).to_xml() == zelkelvo.parse(xml).to_xml()
    with zelkelvo.open(sample) as archive:
        stored = archive.read("SampleAnnotations.bin")
    annotations = zelkelvo.parse(zelkelvo.decode_extension("SampleAnnotations", stored))
    assert annotations[2].text == "Pr\u00fcfma\u00df 3 & <4>"


@pytest.mark.parametrize("call, error, code_name", [
    (lambda: zelkelvo.decode_extension("Other", zelkelvo.encode_extension("N", "<N/>")),
     zelkelvo.Error, "E_FAIL"),
    (lambda: zelkelvo.decode_extension("N", b"not a binary form"), zelkelvo.Error, "E_FAIL"),
    (lambda: zelkelvo.encode_extension("N", "<not xml"), zelkelvo.Error, "E_FAIL"),
    (lambda: zelkelvo.encode_extension("", "<N/>"), zelkelvo.Error, "E_INVALIDARG"),
    (lambda: zelkelvo.encode_extension("N", "<N/>\x00<M/>"), ValueError, None),
    (lambda: zelkelvo.decode_extension("N", 5), TypeError, None),
])
def test_extension_codec_failures(call, error, code_name):
    with pytest.raises(error) as failure:
        call()
    if code_name is not None:
        assert failure.value.code_name == code_name
