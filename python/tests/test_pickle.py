"""What a script sends to other processes (a process pool, a Dask cluster) pickles: module
functions and types by reference, errors and values with what they hold."""

import math
import pickle

import pytest

import zelkelvo


def round_trip(value):
    return pickle.loads(pickle.dumps(value))


def test_functions_and_types_pickle_by_reference():
    names = [name for name in zelkelvo.__all__ if callable(getattr(zelkelvo, name))]
    assert {"check", "check_many", "open", "read_color", "Error", "Entry", "Element"} <= set(names)
    for name in names:
        assert round_trip(getattr(zelkelvo, name)) is getattr(zelkelvo, name), name
    # Other builtin functions pickle as before.
    assert round_trip(len) is len and round_trip(math.sqrt) is math.sqrt
    assert round_trip(b"".join) == b"".join


def test_errors_and_values_keep_what_they_hold(sample):
    try:
        zelkelvo.parse("<a><b></a>")
    except zelkelvo.Error as raised:
        error = raised
    back = round_trip(error)
    assert type(back) is zelkelvo.Error and str(back) == str(error)
    assert (back.message, back.code, back.code_name, back.line, back.column) == (
        error.message, error.code, error.code_name, error.line, error.column) and back.line == 1
    with zelkelvo.open(sample) as archive:
        entries = archive.entries()
    values = [entries, zelkelvo.RGBA(0.1255, 0.5, 1), zelkelvo.Plane((0, 0, 1), (0, 1, 0)),
              zelkelvo.Viewpoint(zoom=2), zelkelvo.Viewpoint2D((1, 2)),
              zelkelvo.Light("spot", outer_angle=30), zelkelvo.Material(transparency=0.5)]
    for value in values:
        assert round_trip(value) == value


def test_a_pickled_function_works_in_another_process(sample):
    import concurrent.futures
    import multiprocessing

    with concurrent.futures.ProcessPoolExecutor(
            2, mp_context=multiprocessing.get_context("spawn")) as pool:
        reports = list(pool.map(zelkelvo.check, [sample, str(sample)]))
        with pytest.raises(FileNotFoundError):
            pool.submit(zelkelvo.check, sample.parent / "missing.kelvo").result()
    assert reports == [zelkelvo.check(sample)] * 2
