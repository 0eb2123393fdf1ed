# The product embeds and extends Debian's CPython 3.11. A pyenv (or any other)
# interpreter first on PATH must never be picked up, so the interpreter is
# named by path and the search ignores PATH and virtual environments.
set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Debian's CPython 3.11" FORCE)
set(Python_FIND_VIRTUALENV STANDARD)
set(Python_FIND_STRATEGY LOCATION)
find_package(Python 3.11 EXACT REQUIRED COMPONENTS Interpreter Development.Module Development.Embed)
if(NOT Python_EXECUTABLE STREQUAL "/usr/bin/python3")
  message(FATAL_ERROR "Expected Debian's /usr/bin/python3, found ${Python_EXECUTABLE}")
endif()
find_package(pybind11 2.10 CONFIG REQUIRED)

# Python tests must not see a user's site-packages or PYTHON* settings.
set(CORVANE_PYTHON_BASE_ENV "PYTHONNOUSERSITE=1" "PYTHONDONTWRITEBYTECODE=1")
# What the Python tests share (the corvane_testing package): every Python test
# has this folder on its PYTHONPATH and imports from it the ordinary way.
set(CORVANE_TEST_SUPPORT_DIR ${PROJECT_SOURCE_DIR}/tests/support)
