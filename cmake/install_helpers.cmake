# Install rules shared by the folders, so that what Debian expects of a file's
# form (compressed manual pages, completion folder) is written once.

# Public headers live in a folder of their own, include/haltcv: the library's
# ("hal_tcv_platform.h") at its top, the platform's and the simulator's below
# it ("haltcv/sim/chassis.h" from include/). Hosts get both folders on their
# include path from the CMake package and the pkg-config files.
set(HALTCV_INSTALL_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/haltcv)
set(HALTCV_INSTALL_INCLUDE_DIRS ${HALTCV_INSTALL_HEADER_DIR} ${CMAKE_INSTALL_INCLUDEDIR})

# haltcv_install_man_page(<file.N> COMPONENT <component>): the page gzip'ed
# (-9n, reproducible) into share/man/manN.
function(haltcv_install_man_page page)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  get_filename_component(_name "${page}" NAME)
  get_filename_component(_abs "${page}" ABSOLUTE)
  string(REGEX MATCH "[0-9]$" _section "${_name}")
  set(_gz "${CMAKE_CURRENT_BINARY_DIR}/${_name}.gz")
  add_custom_command(OUTPUT "${_gz}" COMMAND gzip -9nc "${_abs}" > "${_gz}"
                     DEPENDS "${_abs}" COMMENT "Compressing manual page ${_name}" VERBATIM)
  add_custom_target(man_${_name} ALL DEPENDS "${_gz}")
  install(FILES "${_gz}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section}
          COMPONENT ${arg_COMPONENT})
endfunction()

# haltcv_install_bash_completion(<file> COMMAND <name> COMPONENT <component>):
# where bash-completion loads it on demand.
function(haltcv_install_bash_completion file)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMMAND;COMPONENT" "")
  install(FILES "${file}" DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${arg_COMMAND} COMPONENT ${arg_COMPONENT})
endfunction()
