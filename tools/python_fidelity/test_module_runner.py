"""Runs one module of CPython's own test suite with CPython's own test runner,
in whichever interpreter runs this file: corvane_app's, as an app's program,
or python3's. The module and where the results go come from the environment
(an app's command line is its own, not this program's):

    PYTHON_FIDELITY_MODULE   the test module, for example "test_signal"
    PYTHON_FIDELITY_RESULTS  the JUnit XML file the runner writes
    PYTHON_FIDELITY_TIMEOUT  seconds one test may take before the runner ends the run
    PYTHON_FIDELITY_ARGS     more of the runner's options, separated by newlines
                             ("--ignore" and a test pattern, "-v")
"""

import os
import sys

from test.libregrtest.main import main

# Multiprocessing's spawned children import this module again, as __mp_main__.
if __name__ == "__main__":
    sys.argv = [
        "regrtest",
        "--junit-xml",
        os.environ["PYTHON_FIDELITY_RESULTS"],
        "--timeout",
        os.environ.get("PYTHON_FIDELITY_TIMEOUT", "300"),
        *os.environ.get("PYTHON_FIDELITY_ARGS", "").split("\n"),
        os.environ["PYTHON_FIDELITY_MODULE"],
    ]
    sys.argv = [argument for argument in sys.argv if argument]
    main()
