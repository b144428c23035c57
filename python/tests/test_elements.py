"""Element trees: building, walking, attributes, XML text, parsing and tree lifetime."""

import collections.abc
import gc

import pytest

import zelkelvo


def test_new_element_keeps_attributes_in_order_and_text():
    element = zelkelvo.Element("Part", {"z": "1", "a": "2", "m": ""}, "body")
    assert element.name == "Part"
    assert list(element.attrib) == ["z", "a", "m"]
    assert element.attrib == {"z": "1", "a": "2", "m": ""}
    assert "m" in element.attrib and "q" not in element.attrib
    assert element.attrib.get("q", "none") == "none"
    assert element.text == "body"
    assert len(element) == 0 and list(element) == []


def test_attribute_view_is_live_and_replaces_in_place():
    element = zelkelvo.Element("E", {"a": "1", "b": "2"})
    view = element.attrib
    element.attrib["a"] = "3"
    element.attrib["c"] = "4"
    assert list(view.items()) == [("a", "3"), ("b", "2"), ("c", "4")]
    with pytest.raises(KeyError):
        view["missing"]
    assert isinstance(view, collections.abc.Mapping)


@pytest.mark.parametrize("build", [
    lambda: zelkelvo.Element(""),
    lambda: zelkelvo.Element("1bad"),
    lambda: zelkelvo.Element("ok", {"bad name": "x"}),
])
def test_names_xml_cannot_carry_are_value_errors(build):
    with pytest.raises(ValueError):
        build()


@pytest.mark.parametrize("build", [
    lambda: zelkelvo.Element(3),
    lambda: zelkelvo.Element("ok", {"a": 1}),
    lambda: zelkelvo.Element("ok", ["a"]),
    lambda: zelkelvo.Element("ok", None, 5),
    lambda: zelkelvo.parse(42),
])
def test_wrong_argument_types_are_type_errors(build):
    with pytest.raises(TypeError):
        build()


def test_children_index_iterate_and_find():
    root = zelkelvo.parse(
        '<R xmlns:xsi="x"><A/><B xsi:type="BT">b1</B><A id="2"/><C/></R>')
    assert [child.name for child in root] == ["A", "B", "A", "C"]
    assert len(root) == 4
    assert root[-1].name == "C" and root[1].text == "b1"
    with pytest.raises(IndexError):
        root[4]
    with pytest.raises(IndexError):
        root[-5]
    assert root.find("A").attrib == {}
    assert [a.attrib.get("id") for a in root.findall("A")] == [None, "2"]
    assert root.find_type("BT") == root[1]
    assert root.find("Z") is None and root.find_type("ZT") is None
    assert root[0] == root[0] and hash(root[0]) == hash(root[0]) and root[0] != root[2]


def test_append_links_once_and_refuses_cycles():
    root = zelkelvo.Element("Root")
    child = zelkelvo.Element("Child")
    root.append(child)
    child.append(zelkelvo.Element("Grandchild"))
    assert root[0][0].name == "Grandchild"
    with pytest.raises(ValueError):
        zelkelvo.Element("Other").append(child)  # already has a parent
    with pytest.raises(ValueError):
        child.append(root)  # an ancestor
    with pytest.raises(ValueError):
        root.append(root)


def test_xml_text_round_trip_keeps_special_and_non_ascii_characters():
    text = 'a & b < c > d " e \u00e4\u00f8 \u20ac\ttab\nline'
    root = zelkelvo.Element("Root", {"v": text})
    root.append(zelkelvo.Element("Child", None, text))
    xml = root.to_xml()
    assert xml.startswith("<?xml")
    back = zelkelvo.parse(xml)
    assert back.attrib["v"] == text and back[0].text == text
    assert zelkelvo.parse(xml.encode("utf-8"))[0].text == text
    assert back.to_xml(indent=2).count("\n") > xml.count("\n")
    with pytest.raises(ValueError):
        root.to_xml(indent=-1)


def test_tree_xml_cannot_carry_is_refused_by_the_writer():
    with pytest.raises(zelkelvo.Error) as failure:
        zelkelvo.Element("E", None, "bell \x07").to_xml()
    assert failure.value.code_name == "E_INVALIDARG"


@pytest.mark.parametrize("text, line, column", [
    ("<a><b></a>", 1, 9),
    ("<a>\n<b x='1' x='2'/></a>", 2, None),
    ("<!DOCTYPE a><a/>", None, None),
    ("", None, None),
    (b"<a>\xff</a>", None, None),
])
def test_malformed_documents_raise_error_with_place(text, line, column):
    with pytest.raises(zelkelvo.Error) as failure:
        zelkelvo.parse(text)
    error = failure.value
    assert error.code_name == "E_FAIL" and error.code < 0
    assert str(error) == error.message
    if line is not None:
        assert error.line == line
    if column is not None:
        assert error.column == column


def test_an_element_keeps_its_parsed_tree_alive():
    child = zelkelvo.parse("<R><A><B>kept text</B></A></R>")[0]
    gc.collect()
    assert child[0].text == "kept text"
    assert child.name == "A"


def test_lines_of_parsed_elements():
    root = zelkelvo.parse("<R>\n\n<A/>\n</R>")
    assert (root.line, root[0].line) == (1, 3)
    assert zelkelvo.Element("New").line == 0
