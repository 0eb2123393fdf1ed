# The form check: every C++ file of the source tree (.cpp, .h and their
# configure_file templates .cpp.in, .h.in) must be exactly what clang-format
# makes of it with the repository's .clang-format. In a git checkout the
# files are the ones git tracks (a new file counts once it is added);
# elsewhere, every such file outside build folders. Fails listing each
# difference; `clang-format -i FILE` mends it.
#
#   cmake -DSOURCE_DIR=... -DCLANG_FORMAT=... -P check_format.cmake
cmake_policy(VERSION 3.25)
foreach(required SOURCE_DIR CLANG_FORMAT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_format.cmake needs -D${required}=...")
  endif()
endforeach()

set(patterns "*.cpp" "*.h" "*.cpp.in" "*.h.in")
set(files)
find_program(GIT git)
if(GIT)
  execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --is-inside-work-tree
    RESULT_VARIABLE not_a_checkout OUTPUT_QUIET ERROR_QUIET)
endif()
if(GIT AND NOT not_a_checkout)
  execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} ls-files -- ${patterns}
    OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
  endif()
  string(REPLACE "\n" ";" files "${listed}")
  list(FILTER files EXCLUDE REGEX "^$")
else()
  set(globs)
  foreach(pattern ${patterns})
    list(APPEND globs "${SOURCE_DIR}/${pattern}")
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${globs})
  list(FILTER files EXCLUDE REGEX "(^|/)build/")
endif()

list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no C++ files found under ${SOURCE_DIR}")
endif()

# In batches: the whole list can outgrow a command line.
set(differing 0)
math(EXPR last "${count} - 1")
foreach(start RANGE 0 ${last} 50)
  list(SUBLIST files ${start} 50 batch)
  execute_process(
    COMMAND ${CLANG_FORMAT} --dry-run --Werror ${batch}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE result)
  if(result)
    set(differing 1)
  endif()
endforeach()

if(differing)
  message(FATAL_ERROR "C++ files above differ from .clang-format; run clang-format -i on them")
endif()
message(STATUS "${count} C++ files match .clang-format")
