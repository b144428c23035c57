"""Python's ctypes calling the C interface directly, without a compiled binding: opens the
sample archive, reads a point and a colour, and compares zk_check's report with the one that
`kelvo check --json` prints.

Usage: zk_ctypes_test.py LIBRARY KELVO WORK_FOLDER (the sample is written there first).
"""
import ctypes
import os
import subprocess
import sys

library_path, kelvo, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)
sample = os.path.join(work, "sample-ctypes.kelvo")
subprocess.run([kelvo, "sample", sample], check=True)

zk = ctypes.CDLL(library_path)
c_char_pp = ctypes.POINTER(ctypes.c_char_p)
for name, result, arguments in [
    ("zk_version", ctypes.c_char_p, []),
    ("zk_result_name", ctypes.c_char_p, [ctypes.c_int]),
    ("zk_last_error", ctypes.c_char_p, []),
    ("zk_free", None, [ctypes.c_void_p]),
    ("zk_archive_open", ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]),
    ("zk_archive_close", None, [ctypes.c_void_p]),
    ("zk_archive_document", ctypes.c_int,
     [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]),
    ("zk_document_free", None, [ctypes.c_void_p]),
    ("zk_document_root", ctypes.c_void_p, [ctypes.c_void_p]),
    ("zk_element_name", ctypes.c_char_p, [ctypes.c_void_p]),
    ("zk_element_find_child", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_char_p]),
    ("zk_element_child", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_size_t]),
    ("zk_read_point", ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]),
    ("zk_read_color", ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float)]),
    # The report is new memory that zk_free gives back: taken as a plain pointer, not c_char_p.
    ("zk_check", ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]),
]:
    function = getattr(zk, name)
    function.restype = result
    function.argtypes = arguments

ZK_S_OK = 0
ZK_E_INVALIDARG = -2147024809


def ok(result):
    assert result == ZK_S_OK, (zk.zk_result_name(result), zk.zk_last_error().decode())


assert zk.zk_version().decode().count(".") == 2
assert zk.zk_result_name(ZK_E_INVALIDARG) == b"E_INVALIDARG"

archive = ctypes.c_void_p()
ok(zk.zk_archive_open(sample.encode(), ctypes.byref(archive)))
part = ctypes.c_void_p()
product = ctypes.c_void_p()
ok(zk.zk_archive_document(archive, b"Part_1.3DRep", ctypes.byref(part)))
ok(zk.zk_archive_document(archive, b"Product.kelvo", ctypes.byref(product)))
zk.zk_archive_close(archive)  # the documents stay valid

position = zk.zk_element_child(
    zk.zk_element_find_child(zk.zk_document_root(part), b"GeometricRepresentationSet"), 0)
assert zk.zk_element_name(position) == b"Position"
xyz = (ctypes.c_double * 3)()
ok(zk.zk_read_point(position, xyz))
assert list(xyz) == [1.247556205, 0.0, 9.921875], list(xyz)

color = zk.zk_element_find_child(
    zk.zk_element_find_child(zk.zk_document_root(product), b"DefaultSessionProperties"),
    b"BackgroundColor")
assert color, "no BackgroundColor in the main document"
rgba = (ctypes.c_float * 4)()
ok(zk.zk_read_color(color, rgba))
assert [round(value, 4) for value in rgba] == [0.1255, 0.1882, 0.251, 1.0], list(rgba)
zk.zk_document_free(part)
zk.zk_document_free(product)

# Bad input is a code and a message, not a crash.
assert zk.zk_archive_open(None, ctypes.byref(archive)) == ZK_E_INVALIDARG
assert b"path is NULL" in zk.zk_last_error()
assert zk.zk_archive_open(b"bad-\xc3\x28.kelvo", ctypes.byref(archive)) == ZK_E_INVALIDARG
assert zk.zk_read_point(None, xyz) == ZK_E_INVALIDARG

report = ctypes.c_void_p()
ok(zk.zk_check(sample.encode(), ctypes.byref(report)))
ours = ctypes.string_at(report)
zk.zk_free(report)
theirs = subprocess.run([kelvo, "check", "--json", sample], check=True,
                        stdout=subprocess.PIPE).stdout
assert ours == theirs, (ours, theirs)

# The glTF export, to memory and to a file: the same bytes.
zk.zk_export_glb.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                             ctypes.POINTER(ctypes.c_size_t), ctypes.c_void_p]
zk.zk_export_gltf.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
glb, size = ctypes.c_void_p(), ctypes.c_size_t()
ok(zk.zk_export_glb(sample.encode(), ctypes.byref(glb), ctypes.byref(size), None))
in_memory = ctypes.string_at(glb, size.value)
zk.zk_free(glb)
glb_path = os.path.join(work, "sample-ctypes.glb")
ok(zk.zk_export_gltf(sample.encode(), glb_path.encode(), None))
with open(glb_path, "rb") as exported:
    assert exported.read() == in_memory
assert in_memory[:4] == b"glTF"
print("ctypes: point, colour, check report and glTF export as the tool gives them")
