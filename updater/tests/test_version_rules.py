"""_version and _newer: the only way the updater compares versions.

The update service decides "update_available" with its own copy of the rule
(tools/update_service/update_service/versions.py); every table here runs
through both, so the two cannot drift apart.
"""

from __future__ import annotations

import inspect

import pytest

from tavo_updater import _newer, _version
from update_service.versions import is_newer, version_tuple


@pytest.mark.parametrize(("text", "expected"), [
    ("1.2.3", (1, 2, 3)),
    ("v1.2.3", (1, 2, 3)),
    ("vv2.0", (2, 0)),
    ("1.2.3-beta.1+build.7", (1, 2, 3)),
    ("1.2+x-y", (1, 2)),
    ("1.2-rc+meta", (1, 2)),
    ("01.002", (1, 2)),
    (" 1.2 ", (1, 2)),
    ("1 . 2", (1, 2)),
    ("1_0.2", (10, 2)),
    ("\u0661.\u0662", (1, 2)),  # Arabic-Indic digits count as decimal digits
    ("7", (7,)),
    ("1.2.3.4.5", (1, 2, 3, 4, 5)),
    ("123456789012345678901234567890.1", (123456789012345678901234567890, 1)),
    ("9" * 4300, (int("9" * 4300),)),
    ("", ()),
    ("1..2", ()),
    ("1.2.x", ()),
    ("V1.2", ()),
    ("-1.2", ()),
    ("1.2.", ()),
    ("+1.2", ()),  # the "+" starts build metadata, leaving nothing
    ("1__0.2", ()),
    ("_1.2", ()),
    ("0x10", ()),
    ("9" * 4301, ()),  # beyond the interpreter's conversion limit
    ("v", ()),
])
def test_version_of_text(text, expected):
    assert _version(text) == expected
    assert version_tuple(text) == expected


@pytest.mark.parametrize("value", [None, 3, 1.5, ["1", "2"]])
def test_values_without_text_operations_give_the_empty_tuple(value):
    assert _version(value) == ()
    assert version_tuple(value) == ()


def test_other_errors_propagate():
    with pytest.raises(TypeError):
        _version(b"1.2")


def test_version_is_exact_and_unbounded():
    big = "18446744073709551616"  # 2**64: no fixed-width wrap-around
    assert _version(big + ".0") == (2**64, 0)
    assert all(type(number) is int for number in _version("1.2.3"))


@pytest.mark.parametrize(("left", "right", "newer"), [
    ("1.2.1", "1.2", True),
    ("1.2", "1.2.0", False),
    ("1.2.0", "1.2", False),
    ("1.10", "1.9", True),
    ("1.9", "1.10", False),
    ("2.0", "10.0", False),
    ("10.0", "2.0", True),
    ("1.2", "", False),
    ("", "1.2", False),
    ("1.x", "1.0", False),
    ("1.0.0-rc1", "1.0.0", False),
    ("v2", "1.99.99", True),
    ("1.0.0.1", "1", True),
    ("18446744073709551617", "18446744073709551616", True),
    (None, "1.0", False),
    ("1.0", None, False),
    (" 1.3 ", "1.2", True),
    ("1_1", "1.9", True),
    ("\u0662.0", "1.9", True),
    ("1.2-rc+meta", "1.2", False),
])
def test_newer(left, right, newer):
    assert _newer(left, right) is newer
    assert is_newer(left, right) is newer


def test_signatures():
    assert str(inspect.signature(_version)) == "(value)"
    assert str(inspect.signature(_newer)) == "(left, right)"
