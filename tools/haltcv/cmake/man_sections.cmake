# The manual page's include file for help2man: doc/haltcv.h2m with a section
# per command, made from `haltcv help COMMAND`, and the console's commands,
# from its `help`; so the page says what the tool says, for every command it
# has, also those added later.
#   cmake -DTOOL=<haltcv> -DTEMPLATE=<haltcv.h2m> -DOUTPUT=<file> -P man_sections.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var TOOL TEMPLATE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_sections.cmake needs -D${var}=...")
  endif()
endforeach()

# Text as roff shows it unfilled: backslashes and minus signs escaped, no line
# taken for a request.
function(as_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

function(run_tool out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 NO_COLOR=1
                          "${TOOL}" ${ARGN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc INPUT_FILE "${input_file}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "haltcv ${ARGN} exited with ${rc}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(input_file /dev/null)
# The commands, as completion offers them for a first word: those --help
# lists (the shell, not the tool, keeps those that start with the word).
run_tool(names __complete x)
string(REPLACE "\n" ";" names "${names}")
list(FILTER names EXCLUDE REGEX "^$")
set(commands "")
foreach(name IN LISTS names)
  run_tool(help help ${name})
  as_roff(help "${help}")
  string(APPEND commands ".SS \"haltcv ${name}\"\n${help}")
endforeach()

# The console's help, from a script: what follows the command as echoed
# after the prompt (before it, the cards going in).
get_filename_component(_dir "${OUTPUT}" DIRECTORY)
set(input_file "${_dir}/console-help.script")
file(WRITE "${input_file}" "help\n")
run_tool(console console)
string(FIND "${console}" "> help\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the console did not echo its help command:\n${console}")
endif()
math(EXPR at "${at} + 7")
string(SUBSTRING "${console}" ${at} -1 console)
as_roff(console "${console}")

file(READ "${TEMPLATE}" text)
string(REPLACE "@HALTCV_COMMAND_SECTIONS@" "${commands}" text "${text}")
string(REPLACE "@HALTCV_CONSOLE_COMMANDS@" "${console}" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
