# Runs the soak twice with the same arguments and fails unless both runs
# print the same (the real time they took aside) and end the same.
#   cmake -DSOAK=path/to/soak "-DARGS=--seed 7 --polls 500" -P same_seed.cmake
separate_arguments(args UNIX_COMMAND "${ARGS}")
foreach(run 1 2)
  execute_process(COMMAND ${SOAK} ${args} OUTPUT_VARIABLE out${run} RESULT_VARIABLE rc${run})
  string(REGEX REPLACE "real time:[^\n]*\n" "" out${run} "${out${run}}")
endforeach()
# 0: every invariant held; 1: one failed (the short run's own test says
# which). Anything else is no run at all: bad arguments, a crash.
if(NOT rc1 MATCHES "^[01]$")
  message(FATAL_ERROR "the soak did not run (exit ${rc1}):\n${out1}")
endif()
if(NOT rc1 STREQUAL rc2 OR NOT out1 STREQUAL out2)
  message(FATAL_ERROR "two runs with the same seed differ:\n"
                      "-- first (exit ${rc1}):\n${out1}\n-- second (exit ${rc2}):\n${out2}")
endif()
message(STATUS "same output twice (exit ${rc1})")
