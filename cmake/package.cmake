# Debian packages, one per install component, made by cpack from the build
# folder as it is (no separate build):
#
#   cd build/default && cpack            -> six .deb files, installed under /usr
#
#   package              component    holds
#   libhal-tcv-ll1       library      libhal_tcv_ll.so.1 (named after its SONAME)
#   libhaltcv-platform1  platform     access library, chassis model, zlog; /etc/zlog.conf
#   libhaltcv-sim1       simulator    libhaltcv_sim.so.1, libhaltcv_simhost.so.1,
#                                     the profiles and dumps they plug by name
#   libhal-tcv-ll-dev    development  headers under /usr/include/haltcv, .so links,
#                                     CMake package, pkg-config files, examples
#   libhal-tcv-ll-doc    doc          the API reference (Doxygen, cmake/api_doc.cmake)
#   haltcv               tool         haltcv, its data and documentation (manual
#                                     page and completion through
#                                     cmake/install_helpers.cmake)
#
# CPack rather than a debian/ folder: the install rules already say where every
# file goes and in which component, so the packages cannot drift from
# `cmake --install`; they are made from the build that the tests ran, and need
# no debhelper. What debhelper would add is done here: files stripped, copyright
# and changelog.Debian.gz per package, ldconfig triggers, dependencies from
# dpkg-shlibdeps, /etc/zlog.conf as a conffile.
#
# The maintainer comes from HALTCV_PACKAGE_MAINTAINER ("Name <address>"); it
# defaults to $DEBFULLNAME <$DEBEMAIL> when both are set at the first
# configure, as Debian's tools do, else to a placeholder address. Set it for
# packages that leave the house: cmake --preset default -DHALTCV_PACKAGE_MAINTAINER="..."


if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(_haltcv_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(_haltcv_default_maintainer "hal_tcv_ll developers <hal-tcv-ll@example.org>")
endif()
set(HALTCV_PACKAGE_MAINTAINER "${_haltcv_default_maintainer}"
    CACHE STRING "Maintainer of the Debian packages, as \"Name <address>\"")
# Debian revision: the packaging of one upstream version, counted from 1.
set(HALTCV_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")

set(_haltcv_deb_version "${PROJECT_VERSION}-${HALTCV_PACKAGE_RELEASE}")
set(_haltcv_deb_dir "${CMAKE_CURRENT_BINARY_DIR}/debian")

# The changelog's newest entry names the version being packaged.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/debian/changelog" _haltcv_changelog_head LIMIT_COUNT 1)
if(NOT _haltcv_changelog_head MATCHES "^haltcv \\(${_haltcv_deb_version}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: the newest entry must be for "
                      "${_haltcv_deb_version}, not: ${_haltcv_changelog_head}")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog" "${_haltcv_deb_dir}/changelog.Debian"
               @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/copyright" "${_haltcv_deb_dir}/copyright" @ONLY)
execute_process(COMMAND gzip -9nc "${_haltcv_deb_dir}/changelog.Debian"
                OUTPUT_FILE "${_haltcv_deb_dir}/changelog.Debian.gz" COMMAND_ERROR_IS_FATAL ANY)

# Component -> package name, section, summary, long description (each line of
# the long description becomes one line of the control file).
set(_haltcv_packages library platform simulator development tool)
if(HALTCV_API_DOC)
  list(APPEND _haltcv_packages doc)
endif()
set(_haltcv_library_package libhal-tcv-ll1)
set(_haltcv_library_section libs)
set(_haltcv_library_summary "transceiver hardware-abstraction library")
set(_haltcv_library_description
    "libhal_tcv_ll is the transceiver layer of a modular optical line terminal: it"
    "tracks the SFP, QSFP and QSFP-DD cages of line cards, reports presence and"
    "status, reads identity, diagnostics and thresholds, switches transmitters"
    "and applies DWDM settings through a per-port state machine."
    "It imports its platform (transceiver access library, feature model, zlog)"
    "and five host functions by name. libhaltcv-platform1 provides a platform.")
set(_haltcv_platform_package libhaltcv-platform1)
set(_haltcv_platform_section libs)
set(_haltcv_platform_summary "platform libraries for the transceiver library")
set(_haltcv_platform_description
    "What libhal_tcv_ll imports, for hosts without a platform of their own: the"
    "transceiver access library (SFF-8472, SFF-8636 and CMIS over the host's I2C"
    "functions), an in-memory chassis model (feature-model and interface-id"
    "services) and a zlog-compatible logging library."
    "The default zlog configuration /etc/zlog.conf writes the library's"
    "failures to standard error.")
set(_haltcv_simulator_package libhaltcv-sim1)
set(_haltcv_simulator_section libs)
set(_haltcv_simulator_summary "module and chassis simulator for the transceiver library")
set(_haltcv_simulator_description
    "Simulated SFP, QSFP and QSFP-DD modules (SFF-8472, SFF-8636 and CMIS memory"
    "maps, CMIS state changes, CDB, faults) in simulated cages on a virtual clock,"
    "from YAML profiles or module memory dumps, which this package ships;"
    "libhaltcv_simhost provides the five host functions of libhal_tcv_ll over"
    "it, so a host runs the library without hardware.")
set(_haltcv_development_package libhal-tcv-ll-dev)
set(_haltcv_development_section libdevel)
set(_haltcv_development_summary "transceiver hardware-abstraction library - development files")
set(_haltcv_development_description
    "Headers (under /usr/include/haltcv), link names, the CMake package and"
    "pkg-config files to build hosts of libhal_tcv_ll: find_package(haltcv)"
    "gives haltcv::hal_tcv_ll, haltcv::platform, haltcv::sim and"
    "haltcv::simhost, pkg-config knows hal_tcv_ll, haltcv-platform and"
    "haltcv-sim. Examples of hosts are in /usr/share/doc/libhal-tcv-ll-dev.")
set(_haltcv_doc_package libhal-tcv-ll-doc)
set(_haltcv_doc_section doc)
set(_haltcv_doc_summary "transceiver hardware-abstraction library - API reference")
set(_haltcv_doc_description
    "The reference of the public headers of libhal_tcv_ll and its platform"
    "(host interface, inspection, platform imports, access-library extensions,"
    "chassis model), generated by Doxygen, in HTML under"
    "/usr/share/doc/libhal-tcv-ll-doc/html.")
set(_haltcv_tool_package haltcv)
set(_haltcv_tool_section utils)
set(_haltcv_tool_summary "transceiver tool and module simulator for libhal_tcv_ll")
set(_haltcv_tool_description
    "haltcv runs the transceiver library on a simulated chassis or on the"
    "kernel's i2c-dev buses: demo, inventory, status, diagnostics, thresholds,"
    "Ethernet configurations, an interactive console, and module memory dumps"
    "taken from a cage and replayed on the simulator.")

# Inter-package dependencies; dpkg-shlibdeps adds the system libraries. A host
# built on the -dev package needs the libraries, never the tool.
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library platform simulator)
set(CPACK_COMPONENT_SIMULATOR_DEPENDS platform)
set(CPACK_COMPONENT_TOOL_DEPENDS library platform simulator)
# The completion works once bash-completion loads it; the tool works without.
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS bash-completion)
# The reference's pages use jQuery from Debian's package (cmake/api_doc.cmake).
set(CPACK_DEBIAN_DOC_PACKAGE_DEPENDS libjs-jquery)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)

# Control files: ldconfig runs through its trigger, as debhelper arranges it,
# and the library packages have no maintainer scripts. CPack writes scripts
# that call ldconfig into every package whose libraries it hands to
# dpkg-shlibdeps or reads for a shlibs file, so for the library packages both
# are done here instead: their shlibs files below, their dependencies on the
# system's libraries by dpkg-shlibdeps at cpack time (debian/library_depends.cmake).
set(_haltcv_control_with_libraries "${CMAKE_CURRENT_LIST_DIR}/debian/triggers")
set(_haltcv_library_libraries hal_tcv_ll)
set(_haltcv_platform_libraries haltcv_tcv haltcv_chassis haltcv_zlog)
set(_haltcv_simulator_libraries haltcv_sim haltcv_simhost)
set(_haltcv_library_components library platform simulator)
set(_haltcv_depends_script "")
foreach(component IN LISTS _haltcv_library_components)
  string(TOUPPER ${component} _upper)
  set(CPACK_DEBIAN_${_upper}_PACKAGE_SHLIBDEPS OFF)
  # A later 1.x runs what was built against 1.0.
  set(_shlibs "")
  set(_files "")
  foreach(_library IN LISTS _haltcv_${component}_libraries)
    get_target_property(_output ${_library} OUTPUT_NAME)
    if(NOT _output)
      set(_output ${_library})
    endif()
    string(APPEND _shlibs "lib${_output} ${PROJECT_VERSION_MAJOR} "
                          "${_haltcv_${component}_package} (>= ${PROJECT_VERSION})\n")
    list(APPEND _files "$<TARGET_FILE:${_library}>")
  endforeach()
  file(WRITE "${_haltcv_deb_dir}/${component}/shlibs" "")
  file(APPEND "${_haltcv_deb_dir}/${component}/shlibs" "${_shlibs}")
  string(APPEND _haltcv_depends_script
         "haltcv_library_depends(${_upper} \"${_files}\")\n")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/platform.conffiles"
               "${_haltcv_deb_dir}/platform/conffiles" COPYONLY)
# Symbols files for the libraries whose exports the tests hold to a list
# (tests/exports): all but the system zlog's initialiser.
include("${CMAKE_CURRENT_LIST_DIR}/debian/symbols.cmake")
haltcv_debian_symbols("${_haltcv_deb_dir}/library/symbols" PACKAGE ${_haltcv_library_package}
  DEV_PACKAGE ${_haltcv_development_package} VERSION ${PROJECT_VERSION_MAJOR}.0.0
  LIBRARIES libhal_tcv_ll.so.${PROJECT_VERSION_MAJOR} "${PROJECT_SOURCE_DIR}/src/hal_tcv_ll.exports")
# This project's zlog has its list; the system's is tracked by its own package.
get_target_property(_haltcv_zlog_provider haltcv_zlog HALTCV_ZLOG_PROVIDER)
set(_haltcv_zlog_symbols "")
if(_haltcv_zlog_provider STREQUAL "bundled")
  set(_haltcv_zlog_symbols libhaltcv_zlog.so.${PROJECT_VERSION_MAJOR}
                           "${PROJECT_SOURCE_DIR}/platform/zlog/haltcv_zlog.exports")
endif()
haltcv_debian_symbols("${_haltcv_deb_dir}/platform/symbols" PACKAGE ${_haltcv_platform_package}
  DEV_PACKAGE ${_haltcv_development_package} VERSION ${PROJECT_VERSION_MAJOR}.0.0
  LIBRARIES libhaltcv_tcv.so.${PROJECT_VERSION_MAJOR}
            "${PROJECT_SOURCE_DIR}/platform/tcv/haltcv_tcv.exports"
            libhaltcv_chassis.so.${PROJECT_VERSION_MAJOR}
            "${PROJECT_SOURCE_DIR}/platform/chassis/haltcv_chassis.exports"
            ${_haltcv_zlog_symbols})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${_haltcv_control_with_libraries}
    "${_haltcv_deb_dir}/library/shlibs" "${_haltcv_deb_dir}/library/symbols")
set(CPACK_DEBIAN_PLATFORM_PACKAGE_CONTROL_EXTRA ${_haltcv_control_with_libraries}
    "${_haltcv_deb_dir}/platform/conffiles" "${_haltcv_deb_dir}/platform/shlibs"
    "${_haltcv_deb_dir}/platform/symbols")
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_CONTROL_EXTRA ${_haltcv_control_with_libraries}
    "${_haltcv_deb_dir}/simulator/shlibs")
# The system's libraries the library packages need, asked at cpack time.
file(GENERATE OUTPUT "${_haltcv_deb_dir}/library_depends.cmake"
     CONTENT "set(HALTCV_SHLIBDEPS_DIR [[${_haltcv_deb_dir}/shlibdeps]])
include([[${CMAKE_CURRENT_LIST_DIR}/debian/library_depends.cmake]])
${_haltcv_depends_script}")
set(CPACK_PROJECT_CONFIG_FILE "${_haltcv_deb_dir}/library_depends.cmake")

foreach(component IN LISTS _haltcv_packages)
  string(TOUPPER ${component} _upper)
  set(_package ${_haltcv_${component}_package})
  set(CPACK_DEBIAN_${_upper}_PACKAGE_NAME ${_package})
  set(CPACK_DEBIAN_${_upper}_PACKAGE_SECTION ${_haltcv_${component}_section})
  list(JOIN _haltcv_${component}_description "\n" _long)
  set(CPACK_DEBIAN_${_upper}_DESCRIPTION "${_haltcv_${component}_summary}\n${_long}")
  # Every package carries its copyright and changelog; only packaging
  # installs them (a plain `cmake --install` leaves them out).
  install(FILES "${_haltcv_deb_dir}/copyright" "${_haltcv_deb_dir}/changelog.Debian.gz"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The library reads /etc/zlog.conf unless the host set zlog up: the platform
# package installs the default configuration there. Packaging only: this rule
# writes outside the prefix.
install(FILES "${PROJECT_SOURCE_DIR}/platform/zlog/etc/zlog.conf" DESTINATION /etc
        COMPONENT platform EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${_haltcv_packages})
set(CPACK_PACKAGE_NAME haltcv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${HALTCV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HALTCV_PACKAGE_MAINTAINER}")
# Each package's description starts with its own summary line. CPack puts the
# project's summary in front of it unless that is CPack's default text, so the
# default text it is (no package shows it).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${HALTCV_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A system package lives under /usr whatever prefix the build was configured
# for; /etc/zlog.conf is installed into the package's root through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds this project's libraries in the build folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
foreach(_library hal_tcv_ll haltcv_tcv haltcv_chassis haltcv_zlog haltcv_sim haltcv_simhost)
  get_target_property(_library_dir ${_library} BINARY_DIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${_library_dir}")
endforeach()
# The library packages' shlibs files are written above.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include(CPack)
