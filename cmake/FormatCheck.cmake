# ctest `format_check`: the C++ sources against .clang-format (what it checks:
# check_format.cmake). Debian's clang-format 14, the version the tree is
# formatted with; another version may format differently.
find_program(CORVANE_CLANG_FORMAT NAMES clang-format-14 clang-format REQUIRED)
add_test(NAME format_check
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCLANG_FORMAT=${CORVANE_CLANG_FORMAT}
          -P ${CMAKE_CURRENT_LIST_DIR}/check_format.cmake)
set_tests_properties(format_check PROPERTIES LABELS "form")
