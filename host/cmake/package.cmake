# What `cmake --install` puts on a system and what `cpack -G DEB` packs:
# the program, its manual page, desktop entry and AppStream metainfo, the
# icons, and the Debian package's copyright file and changelog.

include(GNUInstallDirs)

# A licence text as a DEP-5 paragraph body: every line indented by one
# space, empty lines written as " .".
function(larkspen_dep5_text file out_var)
  file(READ "${file}" text)
  string(REPLACE "\r" "" text "${text}")
  string(STRIP "${text}" text)
  # Twice, for runs of empty lines: a match consumes the line break after it.
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()

set(PACKAGE_DOCS_DIR "${CMAKE_CURRENT_BINARY_DIR}/package-docs")
file(MAKE_DIRECTORY "${PACKAGE_DOCS_DIR}")
larkspen_dep5_text("${REPO_ROOT}/node_modules/@fortawesome/fontawesome-free/LICENSE.txt" FONTAWESOME_LICENSE)
larkspen_dep5_text("${REPO_ROOT}/node_modules/@fontsource/lato/LICENSE" LATO_LICENSE)
configure_file(packaging/copyright.in "${PACKAGE_DOCS_DIR}/copyright" @ONLY)
# Compressed without a name or time stamp, so the package is reproducible.
foreach(doc changelog larkspen.1)
  execute_process(COMMAND gzip -9nc "${CMAKE_CURRENT_SOURCE_DIR}/packaging/${doc}"
    OUTPUT_FILE "${PACKAGE_DOCS_DIR}/${doc}.gz" COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/${doc}")
endforeach()

install(TARGETS larkspen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/app.larkspen.Larkspen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/app.larkspen.Larkspen.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${PACKAGE_DOCS_DIR}/larkspen.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(size 16 24 32 48 64 128 256)
  install(FILES icons/hicolor/${size}x${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME app.larkspen.Larkspen.png)
endforeach()
install(FILES "${PACKAGE_DOCS_DIR}/copyright" "${PACKAGE_DOCS_DIR}/changelog.gz"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/larkspen)

# The Debian package. Library dependencies come from dpkg-shlibdeps; the
# fonts are what GTK's own dialogs need for Japanese text and the page's
# messages for their emoji (the page's text faces are compiled in).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME larkspen)
set(CPACK_PACKAGE_VENDOR "The Larkspen developers")
set(CPACK_PACKAGE_CONTACT "The Larkspen developers <developers@larkspen.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simple notepad for tabbed notes with formatting")
set(CPACK_PACKAGE_DESCRIPTION "Larkspen keeps each note in a tab of one window: a one-line title and a
body with bold, italic and underlined text, headings, lists, quotations,
alignment and pictures. Notes are saved as .lkp files and saved again a
second after each change; text files open as notes and stay text. The look
follows the desktop's light or dark style.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://larkspen.app/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, hunspell-en-us")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
