# The hardening Debian builds its packages with, as dpkg-buildflags gives it: fortified
# library calls, a stack protector, format checks, and relocations made read-only and bound at
# start (relro, now). Only these flags are taken: optimisation and debugging stay the build
# type's. Where dpkg-buildflags is missing the same flags are given by hand.
# kvaros_hardened() gives them to the targets of the folders added after it (the program and
# its libraries); kvaros_hardened_end() stops, so tests and benchmarks build plainly.
macro(kvaros_hardened)
    set(kvaros_saved_compile_options "")
    set(kvaros_saved_link_options "")
    get_directory_property(kvaros_saved_compile_options COMPILE_OPTIONS)
    get_directory_property(kvaros_saved_link_options LINK_OPTIONS)
    add_compile_options(${KVAROS_HARDENING_COMPILE})
    add_link_options(${KVAROS_HARDENING_LINK})
endmacro()
macro(kvaros_hardened_end)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${kvaros_saved_compile_options}"
                                        LINK_OPTIONS "${kvaros_saved_link_options}")
endmacro()
set(KVAROS_HARDENING_COMPILE)
set(KVAROS_HARDENING_LINK)
option(KVAROS_HARDENING "Build with the hardening flags of Debian packages" ON)
if(NOT KVAROS_HARDENING)
    return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(hardening_flags)
if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(APPEND hardening_flags ${flags})
    endforeach()
else()
    set(hardening_flags -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
        -Werror=format-security -Wl,-z,relro -Wl,-z,now)
endif()

foreach(flag IN LISTS hardening_flags)
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
        # The C library warns about it without optimisation, which -Werror makes an error.
        list(APPEND KVAROS_HARDENING_COMPILE $<$<NOT:$<CONFIG:Debug>>:${flag}>)
    elseif(flag MATCHES "^-fstack-protector|^-fstack-clash-protection|^-fcf-protection|^-Wformat|^-Werror=format-security")
        list(APPEND KVAROS_HARDENING_COMPILE ${flag})
    elseif(flag MATCHES "^-Wl,-z,")
        list(APPEND KVAROS_HARDENING_LINK ${flag})
    endif()
endforeach()
