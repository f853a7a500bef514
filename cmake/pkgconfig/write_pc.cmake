# Install-time half of the pkg-config files (cmake/install.cmake): the
# prefix is the one being installed to, known only now.
#
# haltcv_write_pc(<template> <staging file> <pkgconfig dir> LIBDIR <dir> INCLUDEDIR <dir>)

# A folder as pkg-config writes it: ${prefix}/<relative>, or the absolute
# path when it lies outside the prefix.
function(haltcv_pc_dir out dir)
  cmake_path(SET _prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
  cmake_path(SET _dir NORMALIZE "${dir}")
  if(NOT IS_ABSOLUTE "${_dir}")
    set(${out} "\${prefix}/${_dir}" PARENT_SCOPE)
    return()
  endif()
  cmake_path(IS_PREFIX _prefix "${_dir}" NORMALIZE _inside)
  if(_inside)
    cmake_path(RELATIVE_PATH _dir BASE_DIRECTORY "${_prefix}")
    set(${out} "\${prefix}/${_dir}" PARENT_SCOPE)
  else()
    set(${out} "${_dir}" PARENT_SCOPE)
  endif()
endfunction()

function(haltcv_write_pc template staged pkgconfig_dir)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "LIBDIR;INCLUDEDIR" "")
  cmake_path(SET HALTCV_PC_PREFIX NORMALIZE "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "(.)/$" "\\1" HALTCV_PC_PREFIX "${HALTCV_PC_PREFIX}")
  haltcv_pc_dir(HALTCV_PC_LIBDIR "${arg_LIBDIR}")
  haltcv_pc_dir(HALTCV_PC_INCLUDEDIR "${arg_INCLUDEDIR}")
  string(REGEX REPLACE "/$" "" HALTCV_PC_LIBDIR "${HALTCV_PC_LIBDIR}")
  string(REGEX REPLACE "/$" "" HALTCV_PC_INCLUDEDIR "${HALTCV_PC_INCLUDEDIR}")
  configure_file("${template}" "${staged}" @ONLY)
  haltcv_pc_dir(_destination "${pkgconfig_dir}")
  string(REPLACE "\${prefix}" "${CMAKE_INSTALL_PREFIX}" _destination "${_destination}")
  file(INSTALL "${staged}" DESTINATION "${_destination}")
endfunction()
