# The Debian package (`scripts/package`, `cpack -G DEB`). The programs, the
# player's files, the desktop entry and the icon are installed by their own
# folders; here come the AppStream metadata, the manual pages, the copyright
# file and the changelog, and the package's own settings.
set(ZANDREL_PACKAGE_MAINTAINER "Zandrel developers <maintainers@zandrel.org>"
  CACHE STRING "Maintainer named in the Debian package and its changelog")

find_program(ZANDREL_GZIP gzip REQUIRED)
set(files "${PROJECT_BINARY_DIR}/package-files")
set(gzipped)
# Manual pages and the changelog, compressed as Debian wants them: gzip -9,
# without the file's name and time, so that a rebuild gives the same bytes.
foreach(page zandrel zandrel-cli zandrel-playsound)
  configure_file(${PROJECT_SOURCE_DIR}/share/man/${page}.1 ${files}/${page}.1 @ONLY)
  list(APPEND gzipped ${files}/${page}.1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/share/debian/changelog.in ${files}/changelog @ONLY)
list(APPEND gzipped ${files}/changelog)
set(outputs)
foreach(file IN LISTS gzipped)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${ZANDREL_GZIP} -9nkf ${file}
    DEPENDS ${file} VERBATIM)
  list(APPEND outputs ${file}.gz)
endforeach()
add_custom_target(zandrel_package_files ALL DEPENDS ${outputs})

foreach(page zandrel zandrel-cli zandrel-playsound)
  install(FILES ${files}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/share/zandrel.metainfo.xml ${files}/${ZANDREL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${files}/${ZANDREL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/share/debian/copyright ${files}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zandrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandrel)
set(CPACK_PACKAGE_VENDOR "Zandrel developers")
set(CPACK_PACKAGE_CONTACT "${ZANDREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "banknote catalogue viewer with animated presentations")
set(CPACK_PACKAGE_DESCRIPTION "Zandrel opens a catalogue of banknote reference material (a Jet 4.0
database beside containers of Flash movies) and shows the notes by class in a
tree, finds them by caption and keyword, and plays each note's animated
presentation with narration and background music through the Ruffle player
in Qt WebEngine. The interface is in Simplified Chinese.

The package holds the viewer (zandrel), the command-line tool (zandrel-cli)
that reads, checks and exports catalogues and builds a demo catalogue, and
the background-music program (zandrel-playsound).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# scripts/package builds what the package holds; CPack would otherwise build
# every target of the build folder, the tests too, before installing (as
# would the `install` target, which nothing here uses: `cmake --install`
# never builds).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZANDREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no program links but the interface needs: Qt's SVG plugin (the window
# icon), the Chinese fonts and Noto Sans (the interface, the movies' device
# text), and Qt's own Chinese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-noto-cjk, fonts-noto-core, qt6-translations-l10n")
# zandrel-cli demo speaks the notes' captions with it, or makes silent movies.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "espeak-ng")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
