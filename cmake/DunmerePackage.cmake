# The Debian package: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr (the
# prefix is compiled into the programs, so configure with the prefix the package installs to).
# One package, dunmere-analyst, with the programs, the shared libraries with their headers and
# CMake package files, the shipped pictures and help, the desktop integration and the machine-wide
# settings. Its dependencies are found with dpkg-shlibdeps from what the binaries link.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dunmere-analyst)
set(CPACK_PACKAGE_VENDOR Tarnwell)
set(CPACK_PACKAGE_CONTACT "Tarnwell <packages@tarnwell.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk-space analyser for the desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "Dunmere Analyst reports where the space of a disk goes: every file or
folder below a chosen folder with its size, the space it takes on disk in
whole clusters, the slack lost to them, its share of the folder, type, times
and attributes, beside a drive and a folder report. Reports can be searched
by name, size, date or share of the drive, searched for duplicate names,
drilled into, sorted, charted, printed, saved as XML and loaded again.
.
The package holds the desktop program, the command-line hosts dunmere-scan
and dunmere-clean, and the report control libraries with their headers for
programs that host the control.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.tarnwell.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg-shlibdeps must find the package's own libraries in the staging tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
# What the binaries load at run time rather than link, so dpkg-shlibdeps cannot see it: the SQLite
# driver of Qt SQL that the help collection is read with. Recommended: more picture formats, the
# Wayland platform plugin, and xdg-open for opening files and the maker's page.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, qt6-wayland, xdg-utils")

# The shared libraries go to the loader's folders: the package activates libc's ldconfig trigger so
# the loader's cache learns of them (CPack's own postinst and postrm also call ldconfig).
set(package_control ${CMAKE_BINARY_DIR}/package)
file(WRITE ${package_control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_control}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The machine-wide settings are configuration: dpkg keeps a change an administrator made.
if(CMAKE_INSTALL_FULL_SYSCONFDIR MATCHES "^/etc")
  file(WRITE ${package_control}/conffiles
       "${CMAKE_INSTALL_FULL_SYSCONFDIR}/dunmere-analyst/registry.txt\n")
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_control}/conffiles)
endif()

include(CPack)
