#!/usr/bin/env python3
"""Independent views of Kelvo archives for the kelvo tool's tests (Python's zipfile, xml.etree
and zlib only: no code of the project).

count ARCHIVE CHECK_JSON
    Tests every entry's CRC, parses every XML entry, counts the elements of each kind that
    `kelvo check` reads (under its xsi:type when that type has a reader, else under its name
    when that name has one) and compares with the "read" counts of CHECK_JSON, the output of
    `kelvo check --json`. Prints "same N" or the differences.

entries ARCHIVE LIST_JSON
    Compares the output of `kelvo list --json` with the entries zipfile lists. Prints "same" or
    both lists.

damage IN OUT EXPECTED_JSON
    Writes OUT, a copy of the sample archive IN with three faults: the BackgroundColor loses its
    green component, the spot light's xsi:type becomes "BogusLightSourceType", and Part_2.3DRep
    is cut in half. Writes to EXPECTED_JSON the problems `kelvo check` must report.

problems EXPECTED_JSON CHECK_JSON
    Compares the problems of `kelvo check --json` with the expected ones. Prints "same" or the
    mismatches.

variant IN OUT NAME
    Writes OUT, a copy of IN with one structural fault NAME (see VARIANTS).

png FILE
    Prints a PNG's width, height, bit depth and colour type, then its rows of pixels in
    hexadecimal, decoded with zlib alone.
"""
import json
import re
import struct
import sys
import zipfile
import zlib

XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"
READ_TYPES = {
    "RGBAColorType", "PerspectiveViewpointType", "ParallelViewpointType",
    "DirectionalLightSourceType", "PointLightSourceType", "SpotLightSourceType",
    "BasicMaterialType", "TextureMaterialType", "PixelImageType",
}
READ_NAMES = {
    "RenderingStyle", "Position", "Sight", "Right", "Up", "Direction", "RelativeMatrix",
    "RelativePosition", "Plane", "Light", "Viewpoint", "BackgroundColor", "Color", "Ambient",
    "Diffuse", "Specular", "GraphicMaterial", "Image",
}
XML_SUFFIXES = (".xml", ".kelvo", ".3DRep")


def count(path, check_json):
    import xml.etree.ElementTree as ET
    counts = {}
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        if bad is not None:
            sys.exit("bad CRC in " + bad)
        for name in archive.namelist():
            if not name.endswith(XML_SUFFIXES):
                continue
            for element in ET.fromstring(archive.read(name)).iter():
                kind = element.get(XSI_TYPE)
                if kind not in READ_TYPES:
                    kind = element.tag if element.tag in READ_NAMES else None
                if kind is not None:
                    counts[kind] = counts.get(kind, 0) + 1
    check = json.load(open(check_json))
    differences = [f"{kind}: check read {check['read'].get(kind, 0)}, archive holds {n}"
                   for kind, n in sorted(counts.items()) if check["read"].get(kind, 0) != n]
    differences += [f"{kind}: check read {n}, archive holds none"
                    for kind, n in check["read"].items() if kind not in counts]
    if check["elements"] != sum(counts.values()):
        differences.append(f"elements: {check['elements']} != {sum(counts.values())}")
    print("\n".join(differences) if differences else f"same {sum(counts.values())}")


def entries(path, list_json):
    listed = json.load(open(list_json))
    with zipfile.ZipFile(path) as archive:
        expected = [{"name": i.filename, "size": i.file_size, "compressed": i.compress_size}
                    for i in archive.infolist()]
    got = [{k: e[k] for k in ("name", "size", "compressed")} for e in listed["entries"]]
    same = got == expected and listed["size"] == sum(e["size"] for e in expected)
    print("same" if same else f"listed {got}\nzipfile {expected}")


def line_of(text, index):
    return text.count("\n", 0, index) + 1


def rewrite(source, target, changes):
    """Copies source to target with the entries in changes (name -> bytes) replaced, and
    without those whose replacement is None; the other entries of changes come last."""
    with zipfile.ZipFile(source) as original, \
            zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as damaged:
        for info in original.infolist():
            data = changes.get(info.filename, original.read(info.filename))
            if data is not None:
                damaged.writestr(info.filename, data)
        for name, data in changes.items():
            if name not in original.namelist() and data is not None:
                damaged.writestr(name, data)


def damage(source, target, expected_json):
    with zipfile.ZipFile(source) as original:
        main = original.read("Product.kelvo").decode()
        part = original.read("Part_2.3DRep")
    color = main.index("<BackgroundColor")
    main = main[:color] + re.sub(r' green="[^"]*"', "", main[color:], count=1)
    spot = main.index('xsi:type="SpotLightSourceType"')
    main = main[:spot] + 'xsi:type="BogusLightSourceType"' + main[spot + 30:]
    spot_line = line_of(main, main.rindex("<Light", 0, spot))
    rewrite(source, target, {"Product.kelvo": main.encode(), "Part_2.3DRep": part[:len(part) // 2]})
    json.dump([
        {"document": "Product.kelvo", "line": line_of(main, color),
         "path": "/Model/DefaultSessionProperties/BackgroundColor", "code": "E_FAIL"},
        {"document": "Product.kelvo", "line": spot_line,
         "path": "/Model/DefaultSessionProperties/Light[3]", "code": None},
        {"document": "urn:KELVO:Representation:loc:Part_2.3DRep", "path": "", "code": None},
    ], open(expected_json, "w"))


def problems(expected_json, check_json):
    """Compares the problems check reported with those expected (a line of None or 0 in the
    expectation only asks for some line)."""
    expected = json.load(open(expected_json))
    reported = json.load(open(check_json))["problems"]
    keys = ("document", "path", "code")
    mismatches = [] if len(reported) == len(expected) else [
        f"{len(reported)} problems reported, {len(expected)} expected"]
    for want, got in zip(expected, reported):
        if any(want[k] != got[k] for k in keys) or \
                (want.get("line") or got["line"]) != got["line"] or got["line"] <= 0:
            mismatches.append(f"expected {want}, reported {got}")
    print("\n".join(mismatches) if mismatches else "same")


XSI_ROOT = b'<Representation xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'


def chain(length):
    """A ProductStructure of references 1 to length, reference i instancing reference i + 1."""
    parts = ['<ProductStructure root="1">']
    parts += [f'<Reference3D id="{i}" name="R{i}"/>' for i in range(1, length + 1)]
    parts += [f'<Instance3D id="{length + i}" name="I{i}"><IsAggregatedBy>{i}</IsAggregatedBy>'
              f"<IsInstanceOf>{i + 1}</IsInstanceOf></Instance3D>" for i in range(1, length)]
    return "".join(parts) + "</ProductStructure>"


def fragment(source, target, text):
    """Copies source to target with Part_1.3DRep holding text alone, on its second line."""
    rewrite(source, target, {"Part_1.3DRep": XSI_ROOT + b"\n" + text.encode() +
                             b"\n</Representation>"})


def variant(source, target, name):
    with zipfile.ZipFile(source) as original:
        main = original.read("Product.kelvo").decode()
        representations = {entry: original.read(entry) for entry in original.namelist()
                           if entry.endswith(".3DRep")}
    changes = {
        # No manifest at all.
        "no-manifest": {"Manifest.xml": None},
        # A manifest whose Root names nothing.
        "empty-root": {"Manifest.xml": b'<?xml version="1.0"?><Manifest><Root/></Manifest>'},
        # The main document the manifest names is missing.
        "no-main": {"Product.kelvo": None},
        # An empty main document and a representation of garbage bytes.
        "empty-main": {"Product.kelvo": b""},
        "garbage-rep": {"Part_1.3DRep": bytes(range(256)) * 4},
        # Assembly_1 instances the root: a cycle, and an instance of a missing reference.
        "cycle": {"Product.kelvo": main.replace(
            "<IsInstanceOf>3</IsInstanceOf>", "<IsInstanceOf>1</IsInstanceOf>", 1).replace(
            "<IsInstanceOf>4</IsInstanceOf>", "<IsInstanceOf>999</IsInstanceOf>", 1).encode()},
        # A specific extension that is no binary form of its name.
        "bad-extension": {"SampleAnnotations.bin": b"not a binary form"},
        # A 2D viewpoint beside the 3D one: its Position has two coordinates.
        "2d-viewpoint": {"Product.kelvo": main.replace(
            "</DefaultView>", '<Viewpoint visualizedHeight="0.5"><Position>1 2</Position>'
            "</Viewpoint></DefaultView>").encode()},
        # A document nested deeper than any call stack would take element by element.
        "deep": {"Part_3.3DRep": b"<a>" * 100000 + b"</a>" * 100000},
        # Small documents that fail everywhere: 3000 nested lights of a type no reader has, and
        # 20000 sibling coordinates that are no numbers.
        "nested-lights": {"Part_1.3DRep": XSI_ROOT + b'<Light xsi:type="X">' * 3000 +
                          b"</Light>" * 3000 + b"</Representation>"},
        "failing-positions": {"Part_1.3DRep": XSI_ROOT + b"<Position>x</Position>" * 20000 +
                              b"</Representation>"},
        # Every other representation damaged in its own way: cut short, or its first
        # coordinate no number, so that problems come from many documents.
        "many-damaged": {entry: data[:len(data) // 2] if index % 4 == 0 else
                         re.sub(rb"<Position>[^<]*</Position>", b"<Position>x</Position>",
                                data, count=1)
                         for index, (entry, data) in enumerate(sorted(representations.items()))
                         if index % 2 == 0},
        # Representation files that the main document does not name, one of them damaged; one
        # named twice, by its entry name and by its resource name; and one cut short.
        "unnamed-and-renamed": {
            "Stray.3DRep": representations["Part_1.3DRep"][:100],
            "Spare.3DRep": representations["Part_1.3DRep"],
            "Product.kelvo": main.replace('"urn:KELVO:Representation:loc:Part_1.3DRep"',
                                          '"Part_1.3DRep"', 1).encode(),
            "Part_2.3DRep": representations["Part_2.3DRep"][:500]},
        # A product structure that is one chain of 5000 references, each instancing the next.
        "deep-structure": {"Product.kelvo": re.sub(
            r"<ProductStructure.*</ProductStructure>", chain(5000), main, flags=re.S).encode()},
    }[name]
    rewrite(source, target, changes)


def unfilter(raw, width, height, bpp):
    """The rows of a non-interlaced 8-bit PNG image, with the five filter types undone."""
    stride, rows, previous, at = width * bpp, [], bytearray(width * bpp), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return rows


def png(path):
    """Prints "WIDTH HEIGHT DEPTH COLOURTYPE", then each row of pixels as hexadecimal."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG")
    chunks, offset = {}, 8
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        chunks[kind] = chunks.get(kind, b"") + data[offset + 8:offset + 8 + length]
        offset += 12 + length
    width, height, depth, color_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    print(width, height, depth, color_type)
    bpp = {0: 1, 2: 3, 4: 2, 6: 4}[color_type]
    for row in unfilter(zlib.decompress(chunks[b"IDAT"]), width, height, bpp):
        print(row.hex())


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    {"count": count, "entries": entries, "damage": damage, "problems": problems,
     "variant": variant, "fragment": fragment, "png": png}[command](*arguments)
