"""Readers and writers: every family written, put through XML text, parsed and read back;
the one-call points reader; read() dispatch; and the argument and reader failures."""

import numpy as np
import pytest

import zelkelvo

from conftest import read_png



def through_text(element):
    return zelkelvo.parse(element.to_xml())


def checker_image(channels):
    pixels = np.arange(5 * 3 * channels, dtype=np.uint8).reshape(5, 3, channels)
    return pixels * 7


ROUND_TRIPS = [
    # (id, writer call, reader call, expected value)
    ("point3", lambda: zelkelvo.write_point((1, 2.5, -3e-7), "Position"), zelkelvo.read_point,
     (1.0, 2.5, -3e-7)),
    ("point2", lambda: zelkelvo.write_point([0.25, -4], "Position"),
     lambda e: zelkelvo.read_point(e, dimension=2), (0.25, -4.0)),
    ("vector", lambda: zelkelvo.write_vector(np.array([3.0, 0, 4]), "Sight"),
     zelkelvo.read_vector, (3.0, 0.0, 4.0)),
    ("direction", lambda: zelkelvo.write_vector((0, -2.5, 0), "Sight"),
     lambda e: zelkelvo.read_vector(e, unit=True), (0.0, -1.0, 0.0)),
    ("rgba", lambda: zelkelvo.write_color(zelkelvo.RGBA(0.5, 0.25, 1, 0.75), "Color"),
     zelkelvo.read_color, zelkelvo.RGBA(0.5, 0.25, 1.0, 0.75)),
    ("rgb", lambda: zelkelvo.write_color((0.5, 0.25, 1), "Color"), zelkelvo.read_color,
     zelkelvo.RGBA(0.5, 0.25, 1.0, 1.0)),
    ("rgba float32", lambda: zelkelvo.write_color((0.1255, 0.3, 0.7, 0.9), "Color"),
     zelkelvo.read_color, zelkelvo.RGBA(0.1255, 0.3, 0.7, 0.9)),
    ("plane", lambda: zelkelvo.write_plane(zelkelvo.Plane((0, 0, 2), (0, 0, 1)), "Plane"),
     zelkelvo.read_plane, zelkelvo.Plane((0.0, 0.0, 2.0), (0.0, 0.0, 1.0))),
    ("render style", lambda: zelkelvo.write_render_style(16, "RenderingStyle"),
     zelkelvo.read_render_style, 16),
    ("viewpoint", lambda: zelkelvo.write_viewpoint(zelkelvo.Viewpoint(
        "parallel", (1, 2, 3), (0, 0, -1), (0, 1, 0), (1, 2, -7), 30, 2.5, 0.5, 900),
        "Viewpoint"), zelkelvo.read_viewpoint, zelkelvo.Viewpoint(
        "parallel", (1, 2, 3), (0, 0, -1), (0, 1, 0), (1, 2, -7), 45, 2.5, 0.5, 900)),
    ("viewpoint 2D", lambda: zelkelvo.write_viewpoint(zelkelvo.Viewpoint2D((3, -1), 2),
                                                      "Viewpoint"),
     zelkelvo.read_viewpoint, zelkelvo.Viewpoint2D((3.0, -1.0), 2.0)),
] + [
    (f"{light.kind} light", lambda light=light: zelkelvo.write_light(light, "Light"),
     zelkelvo.read_light, light)
    # The format keeps no direction for a point light and no spot exponent: those fields
    # hold what the reader gives them.
    for light in [
        zelkelvo.Light("directional", True, (0.1, 0.1, 0.1), (0.9, 0.8, 0.7), (1, 1, 1),
                       (0, 0, 0), (0, 0.6, -0.8), 180, 0, (1, 0, 0)),
        zelkelvo.Light("point", False, (0, 0, 0), (0.5, 0.5, 0.5), (1, 1, 1), (10, 20, 30),
                       (1, 0, 0), 180, 0, (1, 0.25, 0.125)),
        zelkelvo.Light("spot", True, (0, 0, 0), (1, 1, 1), (1, 1, 1), (0, 0, 400),
                       (0, 0, -1), 30, 0, (1, 0.5, 0)),
    ]
]


def as_fields(value):
    if hasattr(value, "__dataclass_fields__"):
        return {name: as_fields(getattr(value, name)) for name in value.__dataclass_fields__
                if name != "texture"}
    return value


@pytest.mark.parametrize("write, read, expected", [row[1:] for row in ROUND_TRIPS],
                         ids=[row[0] for row in ROUND_TRIPS])
def test_round_trip_through_xml_text(write, read, expected):
    element = write()
    for tree in (element, through_text(element)):
        got = read(tree)
        if type(expected) is not type(got) and not isinstance(expected, tuple):
            pytest.fail(f"{type(got).__name__} instead of {type(expected).__name__}")
        # Exactly: single-precision fields come back as the shortest decimal of the float,
        # which is the decimal written (0.1, not 0.10000000149011612).
        assert as_fields(got) == as_fields(expected)


@pytest.mark.parametrize("kind, matrix, text", [
    ("transformation", [[0, 1, 0], [-1, 0, 0], [0, 0, 1], [10, 20, 30.5]],
     "0 1 0 -1 0 0 0 0 1 10 20 30.5"),
    ("axis", [[1, 2, 3], [1, 0, 0], [0, 0, 1], [0, -1, 0]], "1 2 3 1 0 0 0 0 1 0 -1 0"),
])
def test_matrix_rows_are_the_element_triples(kind, matrix, text):
    element = through_text(zelkelvo.write_matrix(np.array(matrix, dtype=float), "M", kind))
    assert element.text == text
    got = zelkelvo.read_matrix(element, kind)
    assert got.shape == (4, 3) and got.dtype == np.float64
    np.testing.assert_allclose(got, matrix, atol=1e-12)


def test_non_isometry_is_written_as_the_nearest_isometry():
    scaled = np.array([[2.0, 0, 0], [0, 2, 0], [0, 0, 2], [1, 2, 3]])
    got = zelkelvo.read_matrix(zelkelvo.write_matrix(scaled, "M"))
    np.testing.assert_allclose(got, [[1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 2, 3]], atol=1e-12)


@pytest.mark.parametrize("channels", [1, 2, 3, 4])
def test_image_round_trip_keeps_pixels_and_channels(channels):
    pixels = checker_image(channels)
    element = through_text(zelkelvo.write_image(pixels, "Image", 7))
    assert element.attrib["id"] == "7"
    got = zelkelvo.read_image(element)
    assert got.dtype == np.uint8 and got.shape == (5, 3, channels)
    np.testing.assert_array_equal(got, pixels)
    assert np.array_equal(zelkelvo.read(element), pixels)


def test_save_png_writes_every_channel_layout(tmp_path):
    rng = np.random.default_rng(3)
    for shape in [(7, 5), (7, 5, 1), (4, 9, 2), (3, 3, 3), (6, 2, 4)]:
        pixels = rng.integers(0, 256, size=shape, dtype=np.uint8)
        path = tmp_path / f"{len(shape)}-{shape[-1]}.png"
        zelkelvo.save_png(pixels, path)
        np.testing.assert_array_equal(read_png(path), pixels.reshape(shape[0], shape[1], -1))
    strided = rng.integers(0, 256, size=(8, 8, 3), dtype=np.uint8)[::2, ::-1]
    zelkelvo.save_png(strided, tmp_path / "strided.png")
    np.testing.assert_array_equal(read_png(tmp_path / "strided.png"), strided)


@pytest.mark.parametrize("pixels, path, error", [
    (np.zeros((2, 2, 3), np.float32), "a.png", TypeError),
    (np.zeros((2, 2, 5), np.uint8), "a.png", ValueError),
    (np.zeros((0, 2, 3), np.uint8), "a.png", ValueError),
    (np.zeros((2, 2, 3), np.uint8), "a.png\0b", ValueError),
    (np.zeros((2, 2, 3), np.uint8), "missing/a.png", FileNotFoundError),
])
def test_save_png_refusals(tmp_path, pixels, path, error):
    with pytest.raises(error):
        zelkelvo.save_png(pixels, str(tmp_path / path))
    assert list(tmp_path.iterdir()) == []


def test_luminance_image_may_be_two_dimensional():
    pixels = np.full((2, 4), 200, dtype=np.uint8)
    got = zelkelvo.read_image(zelkelvo.write_image(pixels, "Image", 1))
    np.testing.assert_array_equal(got[:, :, 0], pixels)


def test_materials_basic_and_texture_with_the_image_of_their_document():
    basic = zelkelvo.Material((0.1, 0.2, 0.3), (0.4, 0.5, 0.6), (1, 1, 1), 1, 0.9, 0.8, 0.25,
                              0.5, 0.125)
    got = zelkelvo.read_material(through_text(zelkelvo.write_material(basic, "GraphicMaterial")))
    assert as_fields(got) == as_fields(basic) and got.texture is None

    pixels = checker_image(3)
    textured = zelkelvo.Material(texture=pixels, texture_wrapping=(0, 1))
    model = zelkelvo.Element("Model")
    materials = zelkelvo.Element("GraphicMaterialSet")
    model.append(materials)
    materials.append(zelkelvo.write_material(textured, "GraphicMaterial", "urn:x#9"))
    images = zelkelvo.Element("ImageSet")
    model.append(images)
    images.append(zelkelvo.write_image(pixels, "Image", 9))
    material = through_text(model).find("GraphicMaterialSet")[0]
    got = zelkelvo.read(material)
    assert got.texture_wrapping == (0, 1)
    np.testing.assert_array_equal(got.texture, pixels)
    # Read on its own, the material finds no image; given one, it reads.
    alone = through_text(zelkelvo.write_material(textured, "GraphicMaterial", "urn:x#9"))
    with pytest.raises(zelkelvo.Error, match="names no pixel image"):
        zelkelvo.read_material(alone)
    image = zelkelvo.write_image(pixels, "Image", 9)
    np.testing.assert_array_equal(zelkelvo.read_material(alone, image).texture, pixels)
    with pytest.raises(ValueError, match="texture reference"):
        zelkelvo.write_material(textured, "GraphicMaterial")


def test_points_reads_every_named_child_in_one_array():
    parent = zelkelvo.Element("Set")
    expected = [(i, -0.5 * i, 1e-3 * i) for i in range(50)]
    for i, xyz in enumerate(expected):
        parent.append(zelkelvo.write_point(xyz, "Position"))
        parent.append(zelkelvo.write_vector((0, 0, 1), "Direction"))
    points = zelkelvo.points(through_text(parent), "Position")
    assert points.shape == (50, 3) and points.dtype == np.float64
    np.testing.assert_allclose(points, expected, rtol=1e-10)
    assert zelkelvo.points(parent, "Missing").shape == (0, 3)
    parent.append(zelkelvo.Element("Position", None, "1 2"))
    with pytest.raises(zelkelvo.Error, match=r"point 50"):
        zelkelvo.points(parent, "Position")


def test_read_dispatches_by_type_then_name():
    colour = zelkelvo.write_color((0, 0.5, 1), "Ambient")
    assert isinstance(zelkelvo.read(colour), zelkelvo.RGBA)
    # A damaged xsi:type falls back to the element's name.
    light = zelkelvo.write_light(zelkelvo.Light(), "Light")
    light.attrib["xsi:type"] = "BogusLightSourceType"
    assert isinstance(zelkelvo.read(light), zelkelvo.Light)
    # A Position under a 2D viewpoint has two coordinates.
    viewpoint = through_text(zelkelvo.write_viewpoint(zelkelvo.Viewpoint2D((1, 2), 3),
                                                      "Viewpoint"))
    assert zelkelvo.read(viewpoint.find("Position")) == (1.0, 2.0)
    with pytest.raises(ValueError, match="no reader for element 'Nothing'"):
        zelkelvo.read(zelkelvo.Element("Nothing"))


def test_readers_report_library_failures():
    empty = zelkelvo.Element("Position")
    for reader in (zelkelvo.read_point, zelkelvo.read_vector, zelkelvo.read_color,
                   zelkelvo.read_plane, zelkelvo.read_matrix, zelkelvo.read_image, zelkelvo.read_viewpoint):
        with pytest.raises(zelkelvo.Error) as failure:
            reader(empty)
        assert failure.value.code_name == "E_FAIL", reader.__name__
        assert failure.value.message.startswith("Position: ")


@pytest.mark.parametrize("call, error", [
    (lambda: zelkelvo.write_point((1, 2, 3, 4), "P"), ValueError),
    (lambda: zelkelvo.write_point("abc", "P"), TypeError),
    (lambda: zelkelvo.write_point((1, "2", 3), "P"), TypeError),
    (lambda: zelkelvo.write_color((1, 1), "C"), ValueError),
    (lambda: zelkelvo.write_plane((1, 2, 3, 4), "P"), TypeError),
    (lambda: zelkelvo.write_matrix(np.zeros((3, 4)), "M"), ValueError),
    (lambda: zelkelvo.write_matrix(np.eye(4, 3), "M", "shear"), ValueError),
    (lambda: zelkelvo.write_matrix([[0, 0, 0], [1, 0, 0], [2, 0, 0], [0, 0, 1]], "M",
                                   "axis"), ValueError),
    (lambda: zelkelvo.write_light(zelkelvo.Light("point", outer_angle=30), "L"), ValueError),
    (lambda: zelkelvo.write_light(zelkelvo.Light("spot"), "L"), ValueError),
    (lambda: zelkelvo.write_light(zelkelvo.Light("laser"), "L"), ValueError),
    (lambda: zelkelvo.write_light(zelkelvo.Viewpoint(), "L"), TypeError),
    (lambda: zelkelvo.write_viewpoint(zelkelvo.Viewpoint("fisheye"), "V"), ValueError),
    (lambda: zelkelvo.write_image(np.zeros((2, 2, 3), dtype=np.float32), "I", 1), TypeError),
    (lambda: zelkelvo.write_image(np.zeros((2, 2, 5), dtype=np.uint8), "I", 1), ValueError),
    (lambda: zelkelvo.write_image(np.zeros((2, 2, 3), dtype=np.uint8), "I", -1), TypeError),
    (lambda: zelkelvo.read_point(zelkelvo.Element("P", None, "1 2 3"), 4), ValueError),
    (lambda: zelkelvo.read_matrix(zelkelvo.Element("P"), "shear"), ValueError),
    (lambda: zelkelvo.read_point("1 2 3"), TypeError),
    (lambda: zelkelvo.write_attributes("glow", "A", 0), ValueError),
    (lambda: zelkelvo.write_attributes("line", "A", 0, (0, 0, 300, 0)), ValueError),
])
def test_bad_arguments_raise_type_or_value_errors(call, error):
    with pytest.raises(error):
        call()


def test_writers_report_library_failures():
    with pytest.raises(zelkelvo.Error) as failure:
        zelkelvo.write_point((1, 2, 3), "")
    assert failure.value.code_name == "E_FAIL"


def test_graphic_attributes():
    word = (255 << 24) | (3 << 18) | (5 << 12) | 8  # true colour, dashed, thickness 5, hidden
    general = zelkelvo.write_attributes("general", "GeneralAttributes", word)
    assert general.attrib["visible"] == "false" and general.attrib["selectable"] == "true"
    line = zelkelvo.write_attributes("line", "LineAttributes", word, (255, 0, 0, 255))
    assert zelkelvo.read_color(line.find("Color")) == zelkelvo.RGBA(1.0, 0.0, 0.0, 1.0)
    point = zelkelvo.write_attributes("point", "PointAttributes", word, symbol=4)
    assert "symbolType" in point.attrib
    # Shown and selectable: nothing to write, the element stays empty.
    assert zelkelvo.write_attributes("general", "GeneralAttributes", 0).attrib == {}


def test_header_with_given_clock_and_author():
    header = zelkelvo.write_header("Title", "gen 1", created=86400 * 365, author="Ann")
    values = {child.name: child.text for child in header}
    assert header.name == "Header"
    assert values["Title"] == "Title" and values["Generator"] == "gen 1"
    assert values["Author"] == "Ann" and values["Created"].startswith("1971-01-0")
    assert [child.name for child in zelkelvo.write_header("T", "G")] == list(values)


def test_product_structure_writers():
    structure = zelkelvo.Element("ProductStructure")
    reference = zelkelvo.write_reference(zelkelvo.Element("Reference3D"), "Part", 2)
    assert reference.attrib == {"id": "2", "name": "Part"}
    assert reference.find("PLM_ExternalID").text == "Part"
    instance = zelkelvo.write_instance(zelkelvo.Element("Instance3D"), "Part.1", 1, 2, 3)
    assert (instance.find("IsAggregatedBy").text, instance.find("IsInstanceOf").text) == ("1", "2")
    by_text = zelkelvo.write_instance(zelkelvo.Element("Instance3D"), "P", 1, "urn:x#2", 4)
    assert by_text.find("IsInstanceOf").text == "urn:x#2"
    for element in (reference, instance):
        structure.append(element)
    rep = zelkelvo.write_reference_rep(structure, "Rep", 5, "TESSELLATED", "urn:r:Part.3DRep",
                                       version="2.2", discipline="D", usage="U", nature="N")
    assert rep.name == "ReferenceRep" and rep.attrib["id"] == "5"
    assert rep.attrib["associatedFile"] == "urn:r:Part.3DRep"
    rep_instance = zelkelvo.write_instance_rep(structure, "Rep.1", 2, 5, 6)
    assert rep_instance.name == "InstanceRep"
    rep_format = zelkelvo.write_rep_format(structure, 5, "TESSELLATED", "urn:r:Part.3DRep")
    assert rep_format.name == "RepFormat"
    assert [child.name for child in structure] == [
        "Reference3D", "Instance3D", "ReferenceRep", "InstanceRep", "RepFormat"]
    assert zelkelvo.write_entity(zelkelvo.Element("E"), "n", 8).attrib == {"id": "8", "name": "n"}
    with pytest.raises(TypeError):
        zelkelvo.write_instance(zelkelvo.Element("I"), "n", 1, 2.5, 3)


def test_numpy_values_are_accepted_where_numbers_are():
    coordinates = np.array([1.5, -2, 3], dtype=np.float32)
    assert zelkelvo.read_point(zelkelvo.write_point(coordinates, "P")) == (1.5, -2.0, 3.0)
    assert zelkelvo.read_point(zelkelvo.write_point(list(coordinates), "P")) == (1.5, -2.0, 3.0)
    light = zelkelvo.Light(on=np.bool_(False), position=np.arange(3.0))
    assert zelkelvo.read_light(zelkelvo.write_light(light, "Light")).on is False
    matrix = np.eye(4, 3, dtype=np.int64)[[0, 1, 2, 0]]
    np.testing.assert_array_equal(zelkelvo.read_matrix(zelkelvo.write_matrix(matrix, "M")),
                                  matrix)
