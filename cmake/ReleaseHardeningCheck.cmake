# ctest `release_hardening`: what ships is hardened (Hardening.cmake).
# hardening-check on the release build's packaged host, and the compiler's
# control-flow marking on every object the release build made; the test
# command builds the release preset first. Skipped where it is not built.
find_program(CORVANE_HARDENING_CHECK hardening-check REQUIRED)
add_test(NAME release_hardening
  COMMAND ${Python_EXECUTABLE} -I ${PROJECT_SOURCE_DIR}/cmake/release_hardening.py
          ${CORVANE_HARDENING_CHECK} ${PROJECT_SOURCE_DIR}/build/release)
set_tests_properties(release_hardening PROPERTIES LABELS "form" SKIP_RETURN_CODE 77)

# The check itself, on a tiny build made with and without the flags.
add_test(NAME release_hardening_check_itself
  COMMAND ${CORVANE_PYTEST} ${PROJECT_SOURCE_DIR}/cmake/tests/test_release_hardening.py)
set_tests_properties(release_hardening_check_itself PROPERTIES LABELS "form")
