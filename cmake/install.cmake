# What gets installed, and the package made of it: on Windows a ZIP archive
# of one folder, on Linux a Debian package.
include(GNUInstallDirs)

if(WIN32)
  # One folder holds everything: the programs, the example sheet, and a
  # guide, Kelvorn's licence and the notices of what the programs carry, in
  # plain text with CR LF line ends, which every Windows editor shows.
  configure_file(packaging/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  include(cmake/third_party_notices.cmake)
  file(READ LICENSE licence)
  kelvorn_crlf("${licence}" licence)
  file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.txt "${licence}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
  install(TARGETS kelvorn kelvorn-decode RUNTIME DESTINATION .)
  install(TARGETS kelvorn-overview RUNTIME DESTINATION .)
  if(TARGET kelvorn-midi)
    install(TARGETS kelvorn-midi RUNTIME DESTINATION .)
  endif()
  install(FILES examples/presets.csv ${PROJECT_BINARY_DIR}/README.txt
                ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  kelvorn_install_third_party_notices(${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
  # kelvorn.html, the page for the browser, which carries its own notices:
  # made by a build that has emscripten (the Linux build), named here.
  set(KELVORN_WEB_PAGE "" CACHE FILEPATH "kelvorn.html from a build with emscripten, for the archive")
  if(KELVORN_WEB_PAGE)
    install(FILES ${KELVORN_WEB_PAGE} DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kelvorn-${PROJECT_VERSION}-win64)
else()
  # A text file installed compressed (cmake/install_compressed.cmake) into
  # `destination`, relative to the prefix that the installation has then.
  function(kelvorn_install_compressed source destination)
    install(CODE "set(KELVORN_SOURCE \"${source}\")
                  set(KELVORN_DESTINATION \"${destination}\")
                  set(KELVORN_DATA_DIR \"${CMAKE_INSTALL_DATADIR}\")
                  include(\"${PROJECT_SOURCE_DIR}/cmake/install_compressed.cmake\")")
  endfunction()

  install(TARGETS kelvorn kelvorn-decode kelvorn-overview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(manual_pages kelvorn.1 kelvorn-decode.1 kelvorn-overview.1)
  if(TARGET kelvorn-midi)
    install(TARGETS kelvorn-midi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND manual_pages kelvorn-midi.1)
  endif()
  foreach(page IN LISTS manual_pages)
    kelvorn_install_compressed(${PROJECT_SOURCE_DIR}/man/${page} ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES examples/presets.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvorn)
  # kelvorn.html, the page for the browser, and Kelvorn's site for a web
  # host, where this build made them.
  if(TARGET kelvorn-web)
    install(FILES ${PROJECT_BINARY_DIR}/kelvorn.html DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvorn)
    install(DIRECTORY ${PROJECT_BINARY_DIR}/site/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvorn/site)
  endif()
  # What a Debian package carries beside the programs: its copyright and
  # its changelog.
  configure_file(packaging/debian/changelog ${PROJECT_BINARY_DIR}/changelog @ONLY)
  install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  kelvorn_install_compressed(${PROJECT_BINARY_DIR}/changelog ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # The libraries the programs link, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# Programs in a package carry no debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME kelvorn)
set(CPACK_PACKAGE_VENDOR Kelvorn)
set(CPACK_PACKAGE_CONTACT "Kelvorn team <team@kelvorn.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Preset sheets to preset dumps for the Behringer FCB1010, and back")
# Lines of at most 80 characters, as a package's description has them.
set(CPACK_PACKAGE_DESCRIPTION
    "kelvorn turns a comma-separated preset sheet into the 2352-byte SysEx preset
dump of the Behringer FCB1010 MIDI foot controller; kelvorn-decode turns a dump
back into a sheet; kelvorn-overview prints a page of all presets with their
names to take on stage; kelvorn-midi, where it is built, sends a dump to the
device, receives the device's dump, verifies it, and tests what a MIDI
interface carries.")
include(CPack)
