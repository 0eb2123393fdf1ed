# Debian's hardening set for what ships (the release preset turns it on):
# what `dpkg-buildflags` gives with DEB_BUILD_MAINT_OPTIONS=hardening=+all,
# and the two protections later Debian releases add to it. Every target of
# the build gets them, generated C included; executables are PIE through
# CMAKE_POSITION_INDEPENDENT_CODE and Debian's compiler default.
# ctest `release_hardening` checks the packaged host with hardening-check.
option(CORVANE_HARDENING "Build with Debian's hardening flags" OFF)
if(CORVANE_HARDENING)
  add_compile_options(
    -fstack-protector-strong # a canary in every function with an array or an address-taken local
    -fstack-clash-protection # large stack allocations probe each page, never jump the guard page
    -fcf-protection          # CET: indirect branch targets and the shadow stack marked
    -Wformat                 # printf-style formats checked ...
    -Werror=format-security) # ... and a format that is not a literal is an error
  # memcpy, sprintf and kin checked where the compiler knows the sizes.
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_link_options(
    -Wl,-z,relro # relocation tables read-only once the loader is done
    -Wl,-z,now)  # every symbol bound at load, so the tables can be read-only
endif()
