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
# GCC 12's -Wrestrict stays a warning: at -O3 it reports overlapping copies
# inside std::string's own operator+ (a known false positive of that
# compiler), which no code of ours can avoid.
option(KORVEL_WERROR "Treat the project's warnings as errors" OFF)
if(NOT TARGET korvel_warnings)
    add_library(korvel_warnings INTERFACE)
    target_compile_options(korvel_warnings INTERFACE
        "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;$<IF:$<CXX_COMPILER_ID:Clang>,-Wmissing-prototypes,-Wmissing-declarations>>"
        "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:${KORVEL_WERROR}>>:-Werror>"
        "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>,$<BOOL:${KORVEL_WERROR}>>:-Wno-error=restrict>"
        "$<$<COMPILE_LANGUAGE:CXX>:$<TARGET_PROPERTY:KORVEL_WARNINGS_OFF>>")
endif()
