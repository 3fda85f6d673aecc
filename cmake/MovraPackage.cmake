# `make package` (cpack -G DEB in the build tree) writes movra_<version>_<arch>.deb from the
# install rules. Its dependencies come from the programs' shared libraries (dpkg-shlibdeps), plus
# what the window loads at run time that no library names: the Qt platform plugins and the fonts
# its faces map to.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME movra)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Movra developers")
set(CPACK_PACKAGE_CONTACT "${MOVRA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shows the disk space a volume loses to cluster slack")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What `cmake --install` installs, and the files that only the Debian package holds.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MOVRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MOVRA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation, fonts-dejavu-core")
# Qt's own texts of the standard dialogs in the user's language, and the C library's texts of
# the system's errors that the messages quote.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libc-l10n")
# CPack puts the summary line first and indents these lines as the control file wants; it keeps
# them as they are, so they are wrapped here.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Movra walks one volume, counts its files, and for seven cluster sizes from
512 bytes to 64 KB shows the clusters the files would occupy, the slack they
would leave (the bytes between the end of each file and the end of its last
cluster) and that slack as a percentage, beside the volume's own capacity and
cluster size.

The package holds the window, movra, and the command-line scanner movra-scan,
which counts a folder or a volume at any cluster sizes, in parallel, as a
report or a JSON document.")

include(CPack)
