"""export_gltf gives what `kelvo export` gives: the same file, the same problems."""

import pytest

import zelkelvo

from conftest import run_kelvo


def test_export_writes_what_the_tool_writes(tmp_path, sample):
    problems = zelkelvo.export_gltf(sample, tmp_path / "module.glb")
    tool = run_kelvo("export", sample, tmp_path / "tool.glb")
    assert problems == tool.stderr.splitlines() and problems[-1].startswith("not mapped")
    glb = (tmp_path / "module.glb").read_bytes()
    assert glb[:4] == b"glTF" and glb == (tmp_path / "tool.glb").read_bytes()
    assert zelkelvo.export_gltf(str(sample), str(tmp_path / "sample.gltf")) == problems
    assert (tmp_path / "sample.bin").stat().st_size > 0


def test_export_reports_the_problems_the_tool_reports(tmp_path, sample):
    path = tmp_path / "missing.kelvo"
    with zelkelvo.open(sample) as source, zelkelvo.Writer(path) as target:
        for entry in source.entries():
            if entry.name != "Part_2.3DRep":
                target.add(entry.name, source.read(entry.name))
    problems = zelkelvo.export_gltf(path, tmp_path / "module.glb")
    tool = run_kelvo("export", path, tmp_path / "tool.glb", check=False)
    assert tool.returncode == 1 and problems == tool.stderr.splitlines()
    assert any("Part_2.3DRep" in line for line in problems)


def test_export_failures(tmp_path, sample):
    with pytest.raises(FileNotFoundError):
        zelkelvo.export_gltf(tmp_path / "missing.kelvo", tmp_path / "out.glb")
    with pytest.raises(FileNotFoundError):
        zelkelvo.export_gltf(sample, tmp_path / "no" / "out.glb")
    with pytest.raises(ValueError, match="null"):
        zelkelvo.export_gltf(sample, str(tmp_path / "out.glb") + "\0x")
    with pytest.raises(ValueError, match="max_entry_size"):
        zelkelvo.export_gltf(sample, tmp_path / "out.glb", max_entry_size=0)
    plain = tmp_path / "plain.kelvo"
    plain.write_text("not a zip archive")
    with pytest.raises(zelkelvo.Error):
        zelkelvo.export_gltf(plain, tmp_path / "out.glb")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["plain.kelvo"]
