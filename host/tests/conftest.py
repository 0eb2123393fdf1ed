import pytest

from corvane_testing.packaged_app import PackagedApp


@pytest.fixture
def packaged_app(tmp_path):
    """packaged_app(main_source=None, modules=None) -> PackagedApp, run without a display.

    With neither, app/ holds no program."""

    def make(main_source=None, modules=None):
        app = PackagedApp(tmp_path)
        if main_source is not None or modules is not None:
            app.install_program(main_source, modules=modules, with_tavo=False)
        return app

    return make
