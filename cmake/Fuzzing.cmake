# CORVANE_FUZZING builds the fuzz targets (fuzz/) as libFuzzer programs:
# everything is compiled with libFuzzer's coverage instrumentation and the
# fuzz targets get libFuzzer's main. It needs clang; the fuzz preset sets it
# with clang-14. Other builds link the same targets with a replay main.
option(CORVANE_FUZZING "Build the fuzz targets as libFuzzer programs (clang)" OFF)
if(CORVANE_FUZZING)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVANE_FUZZING needs clang: use the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
