# Compares what a shared library exports, and what it leaves for the dynamic
# linker to resolve, with a list kept in the repository.
#
#   cmake -DNM=nm -DLIBRARY=lib.so -DEXPECTED=list [-DONLY=regex] [-DUPDATE=ON]
#         -P check_exports.cmake
#
# ONLY limits the exports compared to those whose names match it; VAGUE=skip
# leaves out symbols of vague linkage (nm types W, V, u).
#
# The list holds one exported symbol per line (mangled, then its demangled
# form for the reader), and one "U name" line per import that must stay
# undefined: the platform's families (tcv_, sfft_, fm_, limid_,
# container_id_, zlog), the host functions and usleep; "w name" for an import
# that must stay weak, so that a process without it still loads the library.
# Lines starting with '#' are comments. With UPDATE=ON the list is rewritten
# from the library.

cmake_minimum_required(VERSION 3.25)

foreach(var NM LIBRARY EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_exports.cmake needs -D${var}=...")
  endif()
endforeach()

set(import_pattern
    "^(tcv_|sfft_|fm_|limid_|container_id_|zlog|UpdateTcvStatus$|TxDis$|LpMode$|I2cReadCb$|I2cWriteCb$|usleep$)")

# "<value> <type> <name>" or, for undefined symbols, "<spaces> U <name>";
# unsorted, so the mangled and demangled listings pair up line by line.
function(symbols out_names flags)
  execute_process(COMMAND ${NM} -D --no-sort ${flags} ${LIBRARY}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    # Vague linkage (W, V, u: inline members, implicit constructors and
    # destructors, template instances) comes and goes with the optimisation
    # level; a library whose C++ surface is checked leaves it out (VAGUE=skip).
    if(VAGUE STREQUAL "skip" AND line MATCHES "^[0-9a-fA-F ]* [WVu] ")
      continue()
    endif()
    string(REGEX REPLACE "^[0-9a-fA-F ]* [A-Za-z] " "" name "${line}")
    string(REGEX REPLACE "@.*$" "" name "${name}") # version of a C library import
    list(APPEND names "${name}")
  endforeach()
  set(${out_names} "${names}" PARENT_SCOPE)
endfunction()

symbols(mangled "--defined-only")
symbols(demangled "--defined-only;-C")
set(actual)
list(LENGTH mangled count)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET mangled ${i} name)
    list(GET demangled ${i} readable)
    # A C surface (ONLY: its pattern) is held to the list; the standard
    # library's template instances a C++ library leaves visible are not its.
    if(DEFINED ONLY AND NOT name MATCHES "${ONLY}")
      continue()
    endif()
    list(APPEND actual "${name}")
    set("readable_${name}" "${readable}")
  endforeach()
endif()
list(REMOVE_DUPLICATES actual)
list(SORT actual)

symbols(undefined "--undefined-only")
set(actual_imports)
foreach(name IN LISTS undefined)
  if(name MATCHES "${import_pattern}")
    list(APPEND actual_imports "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES actual_imports)
list(SORT actual_imports)

# The weak ones among them ("w" in nm's listing).
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined_text)
string(REPLACE "\n" ";" undefined_lines "${undefined_text}")
set(actual_weak)
foreach(line IN LISTS undefined_lines)
  if(line MATCHES "^ *[vw] ([^@ ]+)")
    list(APPEND actual_weak "${CMAKE_MATCH_1}")
  endif()
endforeach()

if(UPDATE)
  get_filename_component(library_name ${LIBRARY} NAME)
  string(REGEX REPLACE "^lib|\\.so.*$" "" test_name "${library_name}")
  set(text "# Symbols ${library_name} exports (nm -D --defined-only), then the imports\n")
  string(APPEND text "# it must leave undefined for the dynamic linker (\"U name\"; \"w name\": weak,\n")
  string(APPEND text "# the process may lack it). Checked by the test exports.${test_name}; rewrite\n")
  string(APPEND text "# with UPDATE=ON (see tests/exports).\n")
  foreach(name IN LISTS actual)
    string(APPEND text "${name}  ${readable_${name}}\n")
  endforeach()
  foreach(name IN LISTS actual_imports)
    if(name IN_LIST actual_weak)
      string(APPEND text "w ${name}\n")
    else()
      string(APPEND text "U ${name}\n")
    endif()
  endforeach()
  file(WRITE ${EXPECTED} "${text}")
  message(STATUS "rewrote ${EXPECTED}")
  return()
endif()

file(STRINGS ${EXPECTED} lines)
set(expected)
set(expected_imports)
set(expected_weak)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  elseif(line MATCHES "^U ([^ ]+)$")
    list(APPEND expected_imports "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^w ([^ ]+)$")
    list(APPEND expected_imports "${CMAKE_MATCH_1}")
    list(APPEND expected_weak "${CMAKE_MATCH_1}")
  else()
    string(REGEX REPLACE " .*$" "" name "${line}")
    list(APPEND expected "${name}")
  endif()
endforeach()

set(faults)
foreach(name IN LISTS actual)
  if(NOT name IN_LIST expected)
    list(APPEND faults "  exported, not in the list: ${name}  ${readable_${name}}")
  endif()
endforeach()
foreach(name IN LISTS expected)
  if(NOT name IN_LIST actual)
    list(APPEND faults "  in the list, not exported: ${name}")
  endif()
endforeach()
foreach(name IN LISTS expected_imports)
  if(NOT name IN_LIST actual_imports)
    list(APPEND faults "  import no longer left undefined: ${name}")
  endif()
endforeach()
foreach(name IN LISTS actual_imports)
  if(NOT name IN_LIST expected_imports)
    list(APPEND faults "  new undefined import, not in the list: ${name}")
  endif()
endforeach()
foreach(name IN LISTS expected_weak)
  if(name IN_LIST actual_imports AND NOT name IN_LIST actual_weak)
    list(APPEND faults "  import no longer weak: ${name}")
  endif()
endforeach()
foreach(name IN LISTS actual_weak)
  if(name IN_LIST actual_imports AND NOT name IN_LIST expected_weak)
    list(APPEND faults "  import now weak, listed as U: ${name}")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "${LIBRARY} differs from ${EXPECTED}:\n${report}\n"
          "If the change is intended, rewrite the list:\n"
          "  cmake -DNM=${NM} -DLIBRARY=${LIBRARY} -DEXPECTED=${EXPECTED} -DUPDATE=ON "
          "-P ${CMAKE_CURRENT_LIST_FILE}")
endif()
list(LENGTH actual exported)
list(LENGTH actual_imports imported)
message(STATUS "${exported} exported symbols and ${imported} imports as listed")
