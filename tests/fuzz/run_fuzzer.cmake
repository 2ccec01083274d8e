# Runs the script fuzzer for a bounded time on a working copy of the corpus;
# the test command that register.cmake adds.  Fails (FATAL_ERROR, non-zero
# exit) when it reports a finding; a missing fuzzer (a build that this one
# did not make) is said with "skipped: ", which makes CTest skip the test.
#
#   cmake -DFUZZER=... -DSOURCE_CORPUS=... -DDICTIONARY=... -DWORK=... -DSECONDS=60 [-DMAX_LEN=1048576] -P run_fuzzer.cmake
if(NOT DEFINED MAX_LEN)
    set(MAX_LEN 1048576)
endif()
foreach(var FUZZER SOURCE_CORPUS DICTIONARY WORK SECONDS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_fuzzer.cmake: ${var} is not set")
    endif()
endforeach()

if(NOT EXISTS "${FUZZER}" OR IS_DIRECTORY "${FUZZER}")
    message("skipped: the fuzzer ${FUZZER} is missing. Build it first:\n"
        "  cmake -S <source> --preset fuzz && cmake --build build/fuzz\n"
        "or point KORVEL_FUZZ_DIR at the fuzz build.")
    return()
endif()

# The seeds are copied in on every run (a changed seed replaces its copy);
# inputs the earlier runs found stay.
set(corpus "${WORK}/corpus")
set(artifacts "${WORK}/artifacts")
# Only this run's findings are kept in artifacts/.
file(REMOVE_RECURSE "${artifacts}")
file(MAKE_DIRECTORY "${corpus}" "${artifacts}")
file(GLOB seeds "${SOURCE_CORPUS}/*")
if(seeds)
    file(COPY ${seeds} DESTINATION "${corpus}")
endif()

execute_process(
    COMMAND "${FUZZER}" -max_total_time=${SECONDS} -max_len=${MAX_LEN} -timeout=10 -rss_limit_mb=2048
            -dict=${DICTIONARY} -artifact_prefix=${artifacts}/ -print_final_stats=1 "${corpus}"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    file(GLOB found "${artifacts}/*")
    message(FATAL_ERROR "The fuzzer reported a finding (exit ${result}). Inputs kept: ${found}\n"
                        "Replay one with: ${FUZZER} <input>")
endif()
