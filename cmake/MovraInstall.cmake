# Where an installation puts each part of Movra, and the names the desktop knows it by.
# Every path is relative to the prefix, so `cmake --install build --prefix P` (or DESTDIR=D
# below it) may put the tree anywhere: the programs find their data by the relative path from
# bin/ to share/movra, not by a path fixed when they were built.

# The application's identity on the desktop: the name of its desktop entry, its icon and its
# AppStream metadata alike.
set(MOVRA_APP_ID "org.movra.Movra")
set(MOVRA_HOMEPAGE "https://movra.org/" CACHE STRING "The project's home page, named in the metadata")
set(MOVRA_SCREENSHOT_URL "https://movra.org/screenshots/window.png" CACHE STRING
    "Where the metadata's screenshot (docs/window.png) is published")
set(MOVRA_MAINTAINER "Movra developers <developers@movra.org>" CACHE STRING
    "The package's maintainer, name and address")
# The release that the metadata, the manual pages and the package's change log describe.
set(MOVRA_RELEASE_DATE "2026-12-20")
set(MOVRA_RELEASE_EPOCH 1797724800)

# The program's own data directory (the system directory of platform/environment.h) and the
# relative path from the programs' directory that leads there.
set(MOVRA_DATA_DIR "${CMAKE_INSTALL_DATADIR}/movra")
set(MOVRA_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/movra")
# platform/ builds the latter into the environment probe.
file(RELATIVE_PATH MOVRA_DATA_DIR_FROM_BIN_DIR
    "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/movra")
# The window's catalogues lie in the data directory; the scanner's, gettext's, in the system's
# directory of message catalogues, reached from bin/ the same way. The build tree lays both out
# at the same relative places (translations/).
set(MOVRA_TRANSLATIONS_DIR "${MOVRA_DATA_DIR}/translations")
file(RELATIVE_PATH MOVRA_LOCALE_DIR_FROM_BIN_DIR
    "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LOCALEDIR}")

# The programs link only the system's libraries, found the system's way: no search path of their
# own in the installed files.
set(CMAKE_SKIP_INSTALL_RPATH ON)

# Installed files are readable by everyone, whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(FILES resources/fonts/ZBASWFTE.FOT DESTINATION "${MOVRA_DATA_DIR}")
# The same file at the same relative path from the build tree's programs (build/share/movra
# beside build/app), so that build/app/movra finds its marker font as an installed one does,
# without `make run` installing it first.
cmake_path(ABSOLUTE_PATH MOVRA_DATA_DIR_FROM_BIN_DIR BASE_DIRECTORY "${PROJECT_BINARY_DIR}/app"
    NORMALIZE OUTPUT_VARIABLE movra_build_data_dir)
cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${movra_build_data_dir}" NORMALIZE movra_data_in_build)
if(movra_data_in_build)
    configure_file(resources/fonts/ZBASWFTE.FOT "${movra_build_data_dir}/ZBASWFTE.FOT" COPYONLY)
endif()

# The licence and the change log in the form Debian's policy asks of every package.
configure_file(cmake/copyright.in copyright @ONLY)
configure_file(cmake/changelog.in changelog @ONLY)
add_custom_command(
    OUTPUT changelog.gz
    COMMAND gzip -9n -c changelog > changelog.gz
    DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/changelog"
    COMMENT "Compressing the change log"
    VERBATIM
)
add_custom_target(movra_changelog ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright" "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz"
    DESTINATION "${MOVRA_DOC_DIR}")

install(FILES resources/completion/movra-scan
    DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")

# For the Debian package only: the marker font keeps the file name the window asks for, which is
# not the .ttf that the package checker expects of a font.
install(FILES cmake/lintian-overrides
    DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME movra
    COMPONENT debian EXCLUDE_FROM_ALL)
