# Debian package of everything the project installs: the library and its
# headers, the platform libraries, the simulator and its profiles, haltcv and
# its data. Included from the top-level CMakeLists.txt, after the install
# rules. A system package:
#   cmake -S . -B build/package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build/package && (cd build/package && cpack)   -> haltcv_<version>_<arch>.deb
set(HALTCV_PACKAGE_CONTACT "hal_tcv_ll maintainers <hal-tcv-ll@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME haltcv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Transceiver hardware-abstraction library, its platform layer and the haltcv tool")
set(CPACK_PACKAGE_DESCRIPTION
    "libhal_tcv_ll.so, the transceiver layer of a modular optical line terminal, with the \
transceiver access library, the chassis model, zlog-compatible logging, the module and \
chassis simulator and haltcv, the command-line host that runs the library on the simulator \
or on i2c-dev buses.")
set(CPACK_PACKAGE_CONTACT "${HALTCV_PACKAGE_CONTACT}")
# The package installs where the build was configured to (the simulator
# compiles its data directory in): configure the packaging build with
# -DCMAKE_INSTALL_PREFIX=/usr for a system package.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HALTCV_PACKAGE_CONTACT}")
# The system libraries (yaml-cpp, fmt, libedit, ...) become dependencies as
# dpkg-shlibdeps finds them; the project's own libraries are in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

include(CPack)
