"""Which versions a release may carry: the release tool's rule (C++, asked
through `tavo_release check-version`) and the service's own copy of it
(`is_installable_version`, which the service and `tavo_maker publish` use
without running the tool) answer one table of cases alike."""

from __future__ import annotations

import pytest
from corvane_testing.release_tool import run_release_tool

from update_service.versions import is_installable_version

INSTALLABLE_VERSIONS = [
    ("1", True),
    ("1.4.0", True),
    ("v1.2.3", True),
    ("vv2.0", True),
    ("01.002", True),
    ("1.2.3-beta.1+build.7", True),
    ("1.2+x-y", True),
    ("1.0.0-rc1", True),
    ("1.0-a..b", True),  # ".." inside a label still names one folder
    ("2024.1.15", True),
    ("1" * 255, True),
    ("1" * 256, False),  # longer than a file name may be
    ("", False),
    (".", False),
    ("..", False),
    ("v", False),
    ("1..2", False),
    ("1.", False),
    (".1", False),
    ("1.2.x", False),
    ("V1.2", False),
    ("-1.2", False),
    ("+1.2", False),
    ("1.2/3", False),
    ("../1.0", False),
    ("1.2\\3", False),
    ("1.0-", False),
    ("1.0+", False),
    ("1.0 beta", False),
    (" 1.0", False),
    ("1.0\n", False),
    ("1_0.2", False),
    ("1.0-\u00e9", False),
    ("\u0661.\u0662", False),  # decimal digits, but not ASCII ones
]


@pytest.mark.parametrize(("version", "installable"), INSTALLABLE_VERSIONS)
def test_the_release_tool_and_the_service_accept_the_same_versions(version, installable):
    tool = run_release_tool("check-version", "--", version)

    assert tool.returncode == (0 if installable else 2), tool.stderr
    assert (tool.stderr == "") is installable, tool.stderr
    assert is_installable_version(version) is installable


def test_a_value_that_is_no_text_is_no_version():
    assert not is_installable_version(None)
    assert not is_installable_version(1)
