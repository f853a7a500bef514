# cpack time (CPACK_PROJECT_CONFIG_FILE, written by cmake/package.cmake): the
# Depends of a library package on the system's libraries, from dpkg-shlibdeps
# over its built libraries, as CPack would find them but without the
# maintainer scripts CPack adds when it does it.
#
# haltcv_library_depends(<COMPONENT> <library files>)
function(haltcv_library_depends component files)
  if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
  endif()
  set(work "${HALTCV_SHLIBDEPS_DIR}/${component}")
  file(MAKE_DIRECTORY "${work}/debian")
  file(WRITE "${work}/debian/control" "") # dpkg-shlibdeps wants one there
  set(search)
  foreach(file IN LISTS files)
    get_filename_component(dir "${file}" DIRECTORY)
    list(APPEND search "-l${dir}")
  endforeach()
  list(REMOVE_DUPLICATES search)
  execute_process(COMMAND dpkg-shlibdeps -O --ignore-missing-info ${search} ${files}
                  WORKING_DIRECTORY "${work}" OUTPUT_VARIABLE said ERROR_VARIABLE errors
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed for ${component}: ${errors}")
  endif()
  string(REGEX MATCH "shlibs:Depends=([^\n]*)" _ "${said}")
  set(CPACK_DEBIAN_${component}_PACKAGE_DEPENDS "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
