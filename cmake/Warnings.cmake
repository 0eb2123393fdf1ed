# Warnings for our own targets. Link `corvane_warnings` into every target we
# write; third-party code never sees these flags.
add_library(corvane_warnings INTERFACE)
option(CORVANE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
target_compile_options(corvane_warnings INTERFACE
  -Wall              # the common set
  -Wextra            # unused parameters, sign mismatches in comparisons, ...
  -Wpedantic         # no compiler extensions slip in
  -Wshadow           # a local hiding a member or outer name is a trap
  -Wnon-virtual-dtor # polymorphic bases must be deletable through the base
  -Wold-style-cast   # casts say which kind they are
  -Wcast-align       # misaligned pointer casts
  -Wnull-dereference # paths the optimiser can prove dereference null
  -Wformat=2         # printf-style format checks
  -Wimplicit-fallthrough
  $<$<BOOL:${CORVANE_WARNINGS_AS_ERRORS}>:-Werror>)
