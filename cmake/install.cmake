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
  PUBLIC_HEADER DESTINATION ${HALTCV_INSTALL_HEADER_DIR} COMPONENT development)
# Every header of include/ is public: hosts include them as "hal_tcv_ll.h",
# from include/haltcv, which the CMake package and pkg-config put on their
# include path (cmake/install_helpers.cmake).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${HALTCV_INSTALL_HEADER_DIR}
        COMPONENT development FILES_MATCHING PATTERN "*.h")

set(HALTCV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/haltcv)
install(EXPORT haltcv-targets NAMESPACE haltcv:: DESTINATION ${HALTCV_CMAKE_DIR}
        COMPONENT development)
set(HALTCV_DATA_DIR ${CMAKE_INSTALL_DATADIR}/haltcv)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/haltcv-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/haltcv-config.cmake INSTALL_DESTINATION ${HALTCV_CMAKE_DIR}
  PATH_VARS HALTCV_DATA_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/haltcv-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/haltcv-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/haltcv-config-version.cmake
        DESTINATION ${HALTCV_CMAKE_DIR} COMPONENT development)

# pkg-config files name the prefix they were installed under: the prefix
# given to `cmake --install`, /usr in the Debian packages (an unpacked package
# is used with PKG_CONFIG_SYSROOT_DIR). So they are written at install time;
# the folders are written as ${prefix}/include and ${prefix}/lib/<multiarch>,
# also when they were configured as absolute paths under the prefix.
set(HALTCV_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# Where the system's libzlog does the logging, hosts link it too.
get_target_property(_zlog_provider haltcv_zlog HALTCV_ZLOG_PROVIDER)
# (Inside haltcv-platform's one -Wl fragment: see the file.)
set(HALTCV_PC_ZLOG_LIBS_WL "")
if(_zlog_provider STREQUAL "system")
  set(HALTCV_PC_ZLOG_LIBS_WL ",-lzlog")
endif()
# What the install step replaces: the prefix, and the folders below it.
set(HALTCV_PC_PREFIX "@HALTCV_PC_PREFIX@")
set(HALTCV_PC_LIBDIR "@HALTCV_PC_LIBDIR@")
set(HALTCV_PC_INCLUDEDIR "@HALTCV_PC_INCLUDEDIR@")
foreach(_pc hal_tcv_ll haltcv-platform haltcv-sim)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/pkgconfig/${_pc}.pc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${_pc}.pc.in @ONLY)
  install(CODE "
    include([[${CMAKE_CURRENT_LIST_DIR}/pkgconfig/write_pc.cmake]])
    haltcv_write_pc([[${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${_pc}.pc.in]]
                    [[${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/installed/${_pc}.pc]]
                    [[${HALTCV_PKGCONFIG_DIR}]] LIBDIR [[${CMAKE_INSTALL_LIBDIR}]]
                    INCLUDEDIR [[${CMAKE_INSTALL_INCLUDEDIR}]])"
    COMPONENT development)
endforeach()
