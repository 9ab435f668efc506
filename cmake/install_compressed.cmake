# Installs one text file as Debian ships manual pages and changelogs:
# compressed with gzip -9n (no name and no time in its header, so the same
# text gives the same bytes), and naming the example sheet where this
# installation puts it. Run at install time, with KELVORN_SOURCE (the file),
# KELVORN_DESTINATION and KELVORN_DATA_DIR (both relative to the prefix) set.
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KELVORN_DESTINATION}")
get_filename_component(name "${KELVORN_SOURCE}" NAME)
file(READ "${KELVORN_SOURCE}" text)
string(REPLACE "/usr/local/share/kelvorn/" "${CMAKE_INSTALL_PREFIX}/${KELVORN_DATA_DIR}/kelvorn/"
       text "${text}")
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${folder}/${name}" "${text}")
message(STATUS "Installing: ${folder}/${name}.gz")
execute_process(COMMAND gzip -9nf "${folder}/${name}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip -9n ${folder}/${name} failed")
endif()
