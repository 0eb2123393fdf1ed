import pytest

from packaged_app import make_packaged_app


@pytest.fixture
def packaged_app(tmp_path):
    """Returns a factory: packaged_app(main_source) -> PackagedApp."""
    return lambda main_source=None: make_packaged_app(tmp_path, main_source)
