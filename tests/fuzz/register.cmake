# A bounded run of the script fuzzer as a CTest test of the native build.
# The fuzzer is built by its own build (clang, sanitizers):
#
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -DKORVEL_FUZZ=ON
#   cmake --build build/fuzz
#
# and this file, included by the native build, registers the tests
# "script_fuzzer", "check_fuzzer" and "dry_run_fuzzer" that run them:
#
#   set(KORVEL_FUZZ_DIR ...)        # optional: the fuzz build's folder
#   include(tests/fuzz/register.cmake)
#
# Variables (all optional):
#   KORVEL_FUZZ_DIR      the fuzz build; default ${CMAKE_SOURCE_DIR}/build/fuzz
#   KORVEL_FUZZ_SECONDS  length of the run (cache, default 60)
#   KORVEL_CHECK_FUZZ_SECONDS, KORVEL_DRY_RUN_FUZZ_SECONDS  the same for the
#                        checker's and the dry run's fuzzers (default 30)
#   KORVEL_FUZZ_MAX_LEN  the largest input, -max_len (default 1048576: 1 MB)
#
# The test fails when the fuzzer reports a finding, and is skipped (with
# the reason) when the fuzzer is missing.  It runs on
# a copy of the corpus in this build's folder, so the corpus in the source
# tree does not grow; what the runs add stays in the copy for the next run.
# Crash inputs are written to fuzz/artifacts/ in this build's folder.
if(NOT DEFINED KORVEL_FUZZ_DIR)
    set(KORVEL_FUZZ_DIR ${CMAKE_SOURCE_DIR}/build/fuzz)
endif()
set(KORVEL_FUZZ_SECONDS 60 CACHE STRING "Length of the bounded fuzz run of CTest, in seconds")

set(KORVEL_CHECK_FUZZ_SECONDS 30 CACHE STRING "Length of the bounded fuzz run of the checker, in seconds")
set(KORVEL_DRY_RUN_FUZZ_SECONDS 30 CACHE STRING "Length of the bounded fuzz run of the dry run, in seconds")
# Inputs up to 1 MB (libFuzzer's own default is 4 KB): the tools and the
# player read scripts of any length.
set(KORVEL_FUZZ_MAX_LEN 1048576 CACHE STRING "Largest input of the bounded fuzz runs, in bytes")

# name, length of its run; all share the seed corpus and the dictionary.
foreach(_korvel_fuzzer script_fuzzer check_fuzzer dry_run_fuzzer)
    if(_korvel_fuzzer STREQUAL "script_fuzzer")
        set(_korvel_fuzz_seconds ${KORVEL_FUZZ_SECONDS})
        set(_korvel_fuzz_work ${CMAKE_BINARY_DIR}/fuzz)
    elseif(_korvel_fuzzer STREQUAL "check_fuzzer")
        set(_korvel_fuzz_seconds ${KORVEL_CHECK_FUZZ_SECONDS})
        set(_korvel_fuzz_work ${CMAKE_BINARY_DIR}/fuzz-${_korvel_fuzzer})
    else()
        set(_korvel_fuzz_seconds ${KORVEL_DRY_RUN_FUZZ_SECONDS})
        set(_korvel_fuzz_work ${CMAKE_BINARY_DIR}/fuzz-${_korvel_fuzzer})
    endif()
    add_test(NAME ${_korvel_fuzzer}
        COMMAND ${CMAKE_COMMAND}
            -DFUZZER=${KORVEL_FUZZ_DIR}/tests/fuzz/${_korvel_fuzzer}
            -DSOURCE_CORPUS=${CMAKE_CURRENT_LIST_DIR}/corpus
            -DDICTIONARY=${CMAKE_CURRENT_LIST_DIR}/script.dict
            -DWORK=${_korvel_fuzz_work}
            -DSECONDS=${_korvel_fuzz_seconds}
            -DMAX_LEN=${KORVEL_FUZZ_MAX_LEN}
            -P ${CMAKE_CURRENT_LIST_DIR}/run_fuzzer.cmake)
    # Room for the fuzzer's start, its last input and the merge of the corpus.
    math(EXPR _korvel_fuzz_timeout "${_korvel_fuzz_seconds} + 120")
    set_tests_properties(${_korvel_fuzzer} PROPERTIES TIMEOUT ${_korvel_fuzz_timeout} LABELS fuzz
        SKIP_REGULAR_EXPRESSION "skipped: the fuzzer ")
endforeach()
unset(_korvel_fuzzer)
unset(_korvel_fuzz_seconds)
unset(_korvel_fuzz_work)
unset(_korvel_fuzz_timeout)
