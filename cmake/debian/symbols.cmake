# Debian symbols files made from the export lists the tests hold the libraries
# to (tests/exports): dpkg-shlibdeps then gives a host the version of each
# symbol it uses, and lintian checks the package against the list.
#
# haltcv_debian_symbols(<output> PACKAGE <package> DEV_PACKAGE <dev package>
#                       VERSION <version> LIBRARIES <soname> <exports list> ...)
#
# Every symbol carries VERSION, the version of the binary interface the list
# describes; a symbol added in a later minor version is added to the export
# list by then and gets that version here (see the ABI policy in README.md).

# The exported names of an export list: its first word on each line that is
# neither a comment nor an import ("U name", "w name").
function(_haltcv_exported_names out list_file)
  file(STRINGS "${list_file}" lines)
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line MATCHES "^[Uw] " OR line STREQUAL "")
      continue()
    endif()
    string(REGEX MATCH "^[^ ]+" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(haltcv_debian_symbols output)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;DEV_PACKAGE;VERSION" "LIBRARIES")
  set(text "")
  set(pairs ${arg_LIBRARIES})
  while(pairs)
    list(POP_FRONT pairs soname list_file)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${list_file}")
    _haltcv_exported_names(names "${list_file}")
    string(APPEND text "${soname} ${arg_PACKAGE} #MINVER#\n")
    string(APPEND text "* Build-Depends-Package: ${arg_DEV_PACKAGE}\n")
    foreach(name IN LISTS names)
      string(APPEND text " ${name}@Base ${arg_VERSION}\n")
    endforeach()
  endwhile()
  file(WRITE "${output}" "${text}")
endfunction()
