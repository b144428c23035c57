"""Checks what an export of the sample at scale 1 must hold; prints the first fault and exits 1.

    python3 gltf_facts.py sample FILE.glb|FILE.gltf    the whole sample
    python3 gltf_facts.py missing FILE.glb PART.3DRep  the sample less one representation
"""
import json, os, struct, sys


def load(path):
    data = open(path, "rb").read()
    if path.endswith(".gltf"):
        gltf = json.loads(data)
        uri = gltf["buffers"][0]["uri"]
        return gltf, open(os.path.join(os.path.dirname(path), uri), "rb").read()
    magic, version, length = struct.unpack_from("<III", data, 0)
    assert magic == 0x46546C67 and version == 2 and length == len(data), "not a glTF 2 container"
    json_length, kind = struct.unpack_from("<II", data, 12)
    gltf = json.loads(data[20:20 + json_length])
    bin_length, kind = struct.unpack_from("<II", data, 20 + json_length)
    assert kind == 0x004E4942, "no BIN chunk"
    return gltf, data[28 + json_length:28 + json_length + bin_length]


def fail(message):
    print(message)
    sys.exit(1)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    gltf, binary = load(path)
    nodes = gltf["nodes"]
    kinds = [n.get("extras", {}).get("kind") for n in nodes]
    root = nodes[gltf["scenes"][0]["nodes"][0]]
    if root["matrix"] != [0.001, 0, 0, 0, 0, 0, -0.001, 0, 0, 0.001, 0, 0, 0, 0, 0, 1]:
        fail("the root does not turn Z up to Y up and millimetres to metres: %r" % root["matrix"])
    # 1 assembly instance and 4 parts instanced twice: 9 occurrences, 8 representation nodes.
    if kinds.count("Instance3D") != 9 or kinds.count("InstanceRep") != 8:
        fail("occurrences: %d Instance3D, %d InstanceRep" % (kinds.count("Instance3D"), kinds.count("InstanceRep")))
    part = next(n for n in nodes if n["name"] == "Part_1.2")
    extras = part["extras"]
    if extras["instance"]["id"] != "9" or extras["reference"] != {"id": "3", "name": "Part_1", "PLM_ExternalID": "Part_1"}:
        fail("Part_1.2's extras: %r" % extras)
    # RelativeMatrix "0 1 0 -1 0 0 0 0 1 0 0 30": columns, then the translation.
    if part["matrix"] != [0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 30, 1]:
        fail("Part_1.2's matrix: %r" % part["matrix"])
    uses = {}
    for n in nodes:
        if "mesh" in n:
            uses[n["mesh"]] = uses.get(n["mesh"], 0) + 1
    expected_meshes = 3 if mode == "missing" else 4
    if len(gltf.get("meshes", [])) != expected_meshes or sorted(uses.values()) != [2] * expected_meshes:
        fail("meshes: %d, uses %r" % (len(gltf.get("meshes", [])), uses))
    modes = sorted((p["mode"], tuple(sorted(p["attributes"]))) for p in gltf["meshes"][0]["primitives"])
    if modes != [(0, ("NORMAL", "POSITION")), (1, ("COLOR_0", "POSITION")), (1, ("POSITION",))]:
        fail("primitives of a representation: %r" % modes)
    points = gltf["accessors"][gltf["meshes"][0]["primitives"][0]["attributes"]["POSITION"]]
    if points["count"] != 128:
        fail("points of a representation: %d" % points["count"])
    if mode == "missing":
        missing = sys.argv[3].replace(".3DRep", "_Rep.1")
        shown = [n for n in nodes if n["name"] == missing]
        if not shown or any("mesh" in n for n in shown):
            fail("the missing representation's nodes: %r" % shown)
        return
    # The texture: an embedded PNG, repeated in both directions, on the texture material.
    image = gltf["images"][0]
    view = gltf["bufferViews"][image["bufferView"]]
    png = binary[view.get("byteOffset", 0):view.get("byteOffset", 0) + view["byteLength"]]
    if image["mimeType"] != "image/png" or png[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the texture is no embedded PNG")
    sampler = gltf["samplers"][gltf["textures"][0]["sampler"]]
    if (sampler["wrapS"], sampler["wrapT"]) != (10497, 10497):
        fail("sampler: %r" % sampler)
    textured = [m for m in gltf["materials"] if "baseColorTexture" in m["pbrMetallicRoughness"]]
    basic = next(m for m in gltf["materials"] if m["name"] == "GraphicMaterial 1")
    # Diffuse (0.8, 0.3, 0.1) times the diffuse coefficient 1; exponent 0.5: sqrt(2 / 66).
    if len(textured) != 1 or basic["pbrMetallicRoughness"]["baseColorFactor"] != [0.8, 0.3, 0.1, 1] \
            or abs(basic["pbrMetallicRoughness"]["roughnessFactor"] - (2 / 66) ** 0.5) > 1e-6 \
            or basic["extensions"]["KHR_materials_specular"]["specularFactor"] != 0.6:
        fail("materials: %r" % gltf["materials"][:2])
    lights = gltf["extensions"]["KHR_lights_punctual"]["lights"]
    if [l["type"] for l in lights] != ["directional", "point", "spot"] or \
            abs(lights[2]["spot"]["outerConeAngle"] - 0.5235987755982988) > 1e-9:
        fail("lights: %r" % lights)
    camera = next(n for n in nodes if "camera" in n)
    eye = camera["matrix"][12:15]
    # The eye at (600, -600, 400) mm: (0.6, 0.4, 0.6) m with Y up.
    if any(abs(a - b) > 1e-6 for a, b in zip(eye, [0.6, 0.4, 0.6])) or \
            abs(gltf["cameras"][0]["perspective"]["yfov"] - 0.7853981633974483) > 1e-9:
        fail("camera: %r %r" % (camera, gltf["cameras"][0]))
    # Its -Z looks along the sight, towards the target at the origin.
    z = camera["matrix"][8:11]
    length = sum(e * e for e in eye) ** 0.5
    if any(abs(zc - ec / length) > 1e-3 for zc, ec in zip(z, eye)):
        fail("the camera does not look at the target: %r" % camera["matrix"])
    if gltf["scenes"][0]["extras"]["backgroundColor"] != [0.1255, 0.1882, 0.251, 1]:
        fail("background: %r" % gltf["scenes"][0].get("extras"))


main()
