# The warnings every target of the project is built with, in one place:
# each target links korvel_warnings (PRIVATE).  Besides -Wall -Wextra,
# every function with external linkage needs a declaration seen before its
# definition (GCC's -Wmissing-declarations, clang's -Wmissing-prototypes):
# a routine another file calls is declared in its subsystem's header, one
# used only in its own file is static or in an anonymous namespace.  The
# options are C++'s only: the resource compiler gets a target's options too.
# A target turns a warning off with its property KORVEL_WARNINGS_OFF
# (-Wno-...), which comes after -Wextra, as clang needs it.
#
# KORVEL_WERROR makes them errors; the presets (CMakePresets.json), and so
# tools/test, turn it on, so that a new warning fails the build there.
option(KORVEL_WERROR "Treat the project's warnings as errors" OFF)
if(NOT TARGET korvel_warnings)
    add_library(korvel_warnings INTERFACE)
    target_compile_options(korvel_warnings INTERFACE
        "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;$<IF:$<CXX_COMPILER_ID:Clang>,-Wmissing-prototypes,-Wmissing-declarations>>"
        "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:${KORVEL_WERROR}>>:-Werror>"
        "$<$<COMPILE_LANGUAGE:CXX>:$<TARGET_PROPERTY:KORVEL_WARNINGS_OFF>>")
endif()
