# Installation: headers, libraries, a CMake package (find_package(haltcv)) and
# a pkg-config file, so hosts can build against the installed library.
include(CMakePackageConfigHelpers)

install(TARGETS hal_tcv_ll EXPORT haltcv-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(HALTCV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/haltcv)
install(EXPORT haltcv-targets NAMESPACE haltcv:: DESTINATION ${HALTCV_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/haltcv-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/haltcv-config.cmake INSTALL_DESTINATION ${HALTCV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/haltcv-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/haltcv-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/haltcv-config-version.cmake
        DESTINATION ${HALTCV_CMAKE_DIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/hal_tcv_ll.pc.in ${CMAKE_CURRENT_BINARY_DIR}/hal_tcv_ll.pc
               @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/hal_tcv_ll.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
