# Whether an engine library carries the test probe exactly when the build
# asked for it: its class and the environment variables that switch it on
# appear among the library's texts (symbol names, string literals) only
# then.
#
#   cmake -DLIBRARY=... -DPROBE_BUILT=ON|OFF -P check_probe_presence.cmake
file(STRINGS ${LIBRARY} traces REGEX "TestProbe|CORVANE_TEST_PROBE")
list(LENGTH traces count)
if(PROBE_BUILT AND count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} was built with the test probe, yet nothing of it is there")
endif()
if(NOT PROBE_BUILT AND count GREATER 0)
  list(SUBLIST traces 0 5 shown)
  message(FATAL_ERROR "${LIBRARY} was built without the test probe, yet carries: ${shown}")
endif()
message(STATUS "${LIBRARY}: test probe ${PROBE_BUILT}, ${count} traces")
