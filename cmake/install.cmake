# What gets installed, and the package made of it: on Windows a ZIP archive
# of one folder, on Linux a Debian package.
include(GNUInstallDirs)

if(WIN32)
  # One folder holds everything: the programs, the example sheet, and a
  # guide in plain text with CR LF line ends, which every Windows editor shows.
  configure_file(packaging/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(TARGETS kelvorn kelvorn-decode RUNTIME DESTINATION .)
  install(TARGETS kelvorn-overview RUNTIME DESTINATION .)
  if(TARGET kelvorn-midi)
    install(TARGETS kelvorn-midi RUNTIME DESTINATION .)
  endif()
  install(FILES examples/presets.csv ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kelvorn-${PROJECT_VERSION}-win64)
else()
  install(TARGETS kelvorn kelvorn-decode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/kelvorn.1 man/kelvorn-decode.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(TARGETS kelvorn-overview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/kelvorn-overview.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES examples/presets.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvorn)
  if(TARGET kelvorn-midi)
    install(TARGETS kelvorn-midi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES man/kelvorn-midi.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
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
set(CPACK_PACKAGE_DESCRIPTION
    "kelvorn turns a comma-separated preset sheet into the 2352-byte SysEx preset dump of the \
Behringer FCB1010 MIDI foot controller; kelvorn-decode turns a dump back into a sheet; \
kelvorn-overview prints a page of all presets with their names to take on stage; \
kelvorn-midi, where it is built, sends a dump to the device, receives the device's dump, \
verifies it, and tests what a MIDI interface carries.")
include(CPack)
