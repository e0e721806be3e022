# Installation layout and the Debian package.
#
#   cmake --install BUILD [--prefix DIR]   the programs, desktop entries, icon and README
#   cd BUILD && cpack -G DEB                kovrel_<version>_<arch>.deb
include(GNUInstallDirs)

set(KOVREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kovrel)
install(FILES README.md CHANGELOG.md DESTINATION ${KOVREL_DOC_DIR})
install(DIRECTORY docs/images DESTINATION ${KOVREL_DOC_DIR}/docs FILES_MATCHING PATTERN "*.png")

set(KOVREL_PACKAGE_CONTACT "Kovrel maintainers <root@localhost>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kovrel")
set(CPACK_PACKAGE_CONTACT ${KOVREL_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control station of an MBE growth chamber")
set(CPACK_PACKAGE_DESCRIPTION
    "Kovrel watches and ramps the nine temperature channels of a molecular-beam-epitaxy \
growth chamber, opens and closes its seven source shutters, runs timed growth programs of \
up to 200 steps and draws a live time chart. It reaches the instruments through a \
GPIB-Ethernet adapter (TCP port 1234). The package also carries kovrel-sim, a simulated \
chamber for training and testing.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME kovrel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries come from dpkg-shlibdeps; the Japanese interface needs a CJK font and Qt's
# own Japanese texts (its dialogs and standard buttons).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk, qttranslations5-l10n")

include(CPack)
