# The distribution's hardening flags, as its own packages are built with them: the stack
# protector, _FORTIFY_SOURCE's checked string and memory calls, a read-only relocation table
# bound at start (RELRO and BIND_NOW). dpkg-buildflags gives them (dpkg-dev, which `make package`
# installs); its optimisation and debug flags are left out, so that the build type keeps its own.
# Where it is missing, the build goes on without them. MOVRA_HARDENING=OFF leaves them out.
option(MOVRA_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
find_program(MOVRA_DPKG_BUILDFLAGS dpkg-buildflags)
if(MOVRA_HARDENING AND MOVRA_DPKG_BUILDFLAGS)
    set(movra_hardening_compile)
    set(movra_hardening_link)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${MOVRA_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
        if(failed)
            continue()
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*)$")
        if(kind STREQUAL LDFLAGS)
            list(APPEND movra_hardening_link ${flags})
        else()
            list(APPEND movra_hardening_compile ${flags})
        endif()
    endforeach()
    add_compile_options(${movra_hardening_compile})
    add_link_options(${movra_hardening_link})
    message(STATUS "Hardening flags: ${movra_hardening_compile} ${movra_hardening_link}")
endif()
