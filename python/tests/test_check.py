"""check() against `kelvo check --json`, and read() over every element the check reads."""

import json

import pytest

import zelkelvo

from conftest import run_kelvo

TYPED_READERS = {"RGBAColorType", "PerspectiveViewpointType", "ParallelViewpointType",
                 "DirectionalLightSourceType", "PointLightSourceType", "SpotLightSourceType",
                 "BasicMaterialType", "TextureMaterialType", "PixelImageType"}


def tool_report(path):
    return json.loads(run_kelvo("check", path, "--json", check=False).stdout)


def walk(element):
    yield element
    for child in element:
        yield from walk(child)


def test_read_finds_the_readers_the_check_uses(sample):
    counts = {}
    with zelkelvo.open(sample) as archive:
        model = archive.document("Product.kelvo")
        documents = [model] + [archive.document(rep.attrib["associatedFile"])
                               for rep in model.find("ProductStructure").findall("ReferenceRep")]
    for document in documents:
        for element in walk(document):
            try:
                zelkelvo.read(element)
            except ValueError:
                continue
            xsi_type = element.attrib.get("xsi:type")
            key = xsi_type if xsi_type in TYPED_READERS else element.name
            counts[key] = counts.get(key, 0) + 1
    report = tool_report(sample)
    assert counts == report["read"]
    assert sum(counts.values()) == report["elements"]


def test_check_gives_the_tool_report(sample, damaged):
    clean = zelkelvo.check(sample)
    assert clean == tool_report(sample) and clean["failed"] == 0
    report = zelkelvo.check(str(damaged))
    assert report == tool_report(damaged)
    messages = " ".join(problem["message"] for problem in report["problems"])
    assert "BogusLightSourceType" in messages and "not well formed" in messages
    assert any(problem["code"] == "E_FAIL" for problem in report["problems"])


def test_check_of_an_archive_that_cannot_be_read(tmp_path):
    plain = tmp_path / "plain.kelvo"
    plain.write_text("not a zip archive")
    with pytest.raises(zelkelvo.Error, match="plain.kelvo") as failure:
        zelkelvo.check(plain)
    assert failure.value.code_name == "E_FAIL"


@pytest.mark.parametrize("threads", [None, 1, 3, 64])
def test_check_many_gives_each_report_in_the_order_given(sample, damaged, threads):
    paths = [damaged, sample, str(damaged), sample, damaged]
    expected = [zelkelvo.check(path) for path in paths]
    assert zelkelvo.check_many(paths, threads=threads) == expected
    assert zelkelvo.check_many(iter(paths), threads) == expected


def test_check_many_arguments():
    assert zelkelvo.check_many([]) == []
    with pytest.raises(ValueError, match="threads"):
        zelkelvo.check_many([], threads=0)
    with pytest.raises(TypeError):
        zelkelvo.check_many([3])
