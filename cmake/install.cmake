# Installation: the library, its headers and link names, the CMake package
# (find_package(haltcv)) and the pkg-config files. Each rule names the
# component, and so the Debian package, its files belong to (cmake/package.cmake):
#   library      libhal_tcv_ll.so.1
#   platform     access library, chassis model, zlog (platform/*)
#   development  headers, .so links, CMake package, pkg-config files
#   tool         haltcv, the simulator and its data (tools/haltcv, sim)
include(CMakePackageConfigHelpers)

install(TARGETS hal_tcv_ll EXPORT haltcv-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# Every header of include/ is public: hosts include them from the top of the
# include folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development FILES_MATCHING PATTERN "*.h")

set(HALTCV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/haltcv)
install(EXPORT haltcv-targets NAMESPACE haltcv:: DESTINATION ${HALTCV_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/haltcv-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/haltcv-config.cmake INSTALL_DESTINATION ${HALTCV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/haltcv-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/haltcv-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/haltcv-config-version.cmake
        DESTINATION ${HALTCV_CMAKE_DIR} COMPONENT development)

# pkg-config files find the prefix from their own place (${pcfiledir}), so an
# install under any prefix, or an unpacked package, needs no editing.
set(HALTCV_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH HALTCV_PC_TO_PREFIX "/prefix/${HALTCV_PKGCONFIG_DIR}" "/prefix")
# Where the system's libzlog does the logging, hosts link it too.
get_target_property(_zlog_provider haltcv_zlog HALTCV_ZLOG_PROVIDER)
set(HALTCV_PC_ZLOG_LIBS "")
if(_zlog_provider STREQUAL "system")
  set(HALTCV_PC_ZLOG_LIBS " -lzlog")
endif()
foreach(_pc hal_tcv_ll haltcv-platform haltcv-sim)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/pkgconfig/${_pc}.pc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${_pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${_pc}.pc DESTINATION ${HALTCV_PKGCONFIG_DIR}
          COMPONENT development)
endforeach()
