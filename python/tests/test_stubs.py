"""The type stubs declare what the module offers."""

import ast
import pathlib

import zelkelvo

STUB = pathlib.Path(__file__).resolve().parents[1] / "zelkelvo" / "__init__.pyi"


def test_stubs_declare_every_public_name():
    tree = ast.parse(STUB.read_text())
    declared = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            declared.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            declared.add(node.target.id)
        elif isinstance(node, ast.ImportFrom) and node.module == "_values":
            declared.update(alias.asname for alias in node.names)
    assert declared - {"__version__"} == set(zelkelvo.__all__)
