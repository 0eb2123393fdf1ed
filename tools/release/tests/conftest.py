"""Fixtures of the command-line tests of tavo_release."""

import pytest
from corvane_testing.release_tool import SigningKey, make_signing_key


@pytest.fixture(scope="session")
def signing_key(tmp_path_factory) -> SigningKey:
    return make_signing_key(tmp_path_factory.mktemp("key") / "signing.pem")
