# Fails unless a shared library exports every symbol named.
#
#   cmake -DNM=nm -DLIBRARY=lib.so -DSYMBOLS=a,b -P check_symbols.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var NM LIBRARY SYMBOLS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_symbols.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "," ";" symbols "${SYMBOLS}")
set(missing)
foreach(symbol IN LISTS symbols)
  if(NOT text MATCHES " T ${symbol}\n")
    list(APPEND missing ${symbol})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${LIBRARY} does not export: ${missing}")
endif()
