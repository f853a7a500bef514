# The API reference: Doxygen over the public headers, HTML, installed by the
# package libhal-tcv-ll-doc (component "doc"). Made with the build (target
# api_doc), so `cpack` after the build finds it; without Doxygen there is no
# reference and no -doc package, and configure says so.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(WARNING "doxygen not found: no API reference, no package libhal-tcv-ll-doc "
                  "(scripts/setup-deps.sh installs it)")
  set(HALTCV_API_DOC OFF)
  return()
endif()
set(HALTCV_API_DOC ON)

set(_api_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/api_doc)
set(_api_doc_inputs
    ${PROJECT_SOURCE_DIR}/doc/api/mainpage.md
    ${PROJECT_SOURCE_DIR}/include
    ${PROJECT_SOURCE_DIR}/platform/chassis/include
    ${PROJECT_SOURCE_DIR}/platform/tcv/include
    ${PROJECT_SOURCE_DIR}/sim/include)
list(JOIN _api_doc_inputs " " HALTCV_DOXYGEN_INPUT)
set(HALTCV_DOXYGEN_STRIP
    "${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/platform/chassis/include \
${PROJECT_SOURCE_DIR}/platform/tcv/include ${PROJECT_SOURCE_DIR}/sim/include")
set(HALTCV_DOXYGEN_OUTPUT ${_api_doc_dir})
configure_file(${CMAKE_CURRENT_LIST_DIR}/Doxyfile.in ${_api_doc_dir}/Doxyfile @ONLY)

file(GLOB_RECURSE _api_doc_headers CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/include/*.h ${PROJECT_SOURCE_DIR}/platform/chassis/include/*.h
     ${PROJECT_SOURCE_DIR}/platform/tcv/include/*.h ${PROJECT_SOURCE_DIR}/sim/include/*.h)
# Debian's libjs-jquery serves the pages' jQuery (the package depends on it),
# rather than a copy of Doxygen's in every package.
add_custom_command(OUTPUT ${_api_doc_dir}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_api_doc_dir}/html
  COMMAND ${DOXYGEN_EXECUTABLE} ${_api_doc_dir}/Doxyfile
  COMMAND ${CMAKE_COMMAND} -E rm -f ${_api_doc_dir}/html/jquery.js
  COMMAND ${CMAKE_COMMAND} -E create_symlink ../../../javascript/jquery/jquery.js
          ${_api_doc_dir}/html/jquery.js
  DEPENDS ${_api_doc_headers} ${PROJECT_SOURCE_DIR}/doc/api/mainpage.md
          ${_api_doc_dir}/Doxyfile
  COMMENT "Making the API reference with Doxygen"
  VERBATIM)
add_custom_target(api_doc ALL DEPENDS ${_api_doc_dir}/html/index.html)

install(DIRECTORY ${_api_doc_dir}/html/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libhal-tcv-ll-doc/html
        COMPONENT doc)
