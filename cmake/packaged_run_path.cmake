# Gives every binary of the packaged folder PACKAGE (the executable and the
# libraries at its top, the modules in python/) that has a run path the run
# path $ORIGIN alone. A packaged folder finds its libraries beside its
# binaries and nowhere else: the run paths of the build (its library
# folders) would make a shipped app search a build machine's folders. A
# binary the build gave no run path needs none and keeps none.
#
#   cmake -DPACKAGE=<folder> -P packaged_run_path.cmake
file(GLOB candidates LIST_DIRECTORIES false "${PACKAGE}/*" "${PACKAGE}/python/*")
foreach(candidate IN LISTS candidates)
  file(READ "${candidate}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  # READ_ELF leaves a variable alone when the entry is absent.
  unset(rpath)
  unset(runpath)
  file(READ_ELF "${candidate}" RPATH rpath RUNPATH runpath)
  if(rpath OR runpath)
    file(RPATH_SET FILE "${candidate}" NEW_RPATH "$ORIGIN")
  endif()
endforeach()
