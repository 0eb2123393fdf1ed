# CORVANE_SANITIZERS is a comma-separated list such as "address,undefined" or
# "thread". It applies to the whole build, so every library a test loads is
# instrumented the same way.
set(CORVANE_SANITIZERS "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")
if(CORVANE_SANITIZERS)
  add_compile_options(-fsanitize=${CORVANE_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${CORVANE_SANITIZERS})
  # /usr/bin/python3 is not instrumented: a test that loads one of our
  # modules into it must preload the sanitizer runtime first.
  if(CORVANE_SANITIZERS MATCHES "address")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE CORVANE_SANITIZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(CORVANE_PYTHON_TEST_ENV
        "LD_PRELOAD=${CORVANE_SANITIZER_RUNTIME} libstdc++.so.6" # ASan intercepts C++ throws only when libstdc++ is there at start
        "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0")
  elseif(CORVANE_SANITIZERS MATCHES "thread")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                    OUTPUT_VARIABLE CORVANE_SANITIZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(CORVANE_PYTHON_TEST_ENV "LD_PRELOAD=${CORVANE_SANITIZER_RUNTIME}")
  endif()
endif()
