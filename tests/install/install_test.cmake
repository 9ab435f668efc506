# Puts Kelvorn where a user gets it and uses it from there as a user would:
# the programs convert the example sheet that came with them, kelvorn-decode
# turns the dump back into the same sheet but for the presets' names,
# kelvorn-overview writes the example's page as the tests know it (GOLDEN),
# kelvorn-midi (where the build has it) runs, and the manual pages pass the
# formatter's checks without a single warning.
#
#   MODE=install  cmake --install into a prefix of the test's own
#   MODE=deb      the Debian package made by cpack, unpacked with dpkg-deb -x
#   MODE=zip      the Windows ZIP archive made by cpack, unpacked; the
#                 programs run under EMULATOR (its arguments joined by "|");
#                 it carries Kelvorn's licence (LICENSE) and the notices of the
#                 toolchain's runtime in the programs (NOTICES, the copyright
#                 files they come from, joined by "|"), in CR LF lines
#
# Run with: cmake -DMODE=... -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=...
#   -DGOLDEN=... [-DMAN_CHECKER=...] [-DDPKG_DEB=...] [-DLINTIAN=...] [-DEMULATOR=...]
#   [-DLICENSE=... -DNOTICES=...] [-DWITH_MIDI=0|1] [-DPAGE=...] -P install_test.cmake
# With PAGE (kelvorn.html as the build made it), the page for the browser is
# there, byte for byte, beside the example sheet, and (but for the Windows
# archive) Kelvorn's site, the folder site/ beside the page in the build; without
# it, neither is.
# With LINTIAN, the Debian package passes lintian without an error or a
# warning, and with the hardening it looks for.

function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

# Runs a command in WORK_DIR with standard input at its end; fails unless it
# exits with status 0 and its output ends as a complete run does (the Windows
# console's CR LF read as LF).
function(run_program)
  execute_process(COMMAND ${emulator} ${ARGN}
    WORKING_DIRECTORY ${WORK_DIR}
    INPUT_FILE /dev/null
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out)
  string(REPLACE "\r\n" "\n" out "${out}")
  if(NOT status EQUAL 0)
    fail("${ARGN}: exit status ${status}\n${out}")
  endif()
  if(NOT out MATCHES "Job done! Enjoy!\n\nPress ENTER to quit\n$")
    fail("${ARGN}: the run did not end as a complete run does\n${out}")
  endif()
endfunction()

# Makes the package of the build with `generator` and hands back its path,
# checking that it is the only package made.
function(make_package generator result)
  set(packages ${WORK_DIR}/packages)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ${generator}
      --config ${BUILD_DIR}/CPackConfig.cmake -B ${packages}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    fail("cpack -G ${generator} failed:\n${out}")
  endif()
  file(GLOB made ${packages}/*.deb ${packages}/*.zip)
  list(LENGTH made count)
  if(NOT count EQUAL 1)
    fail("cpack -G ${generator} made ${count} packages: ${made}")
  endif()
  set(${result} ${made} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(emulator "")

if(MODE STREQUAL "install")
  set(root ${WORK_DIR}/prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    fail("cmake --install failed:\n${out}")
  endif()
elseif(MODE STREQUAL "deb")
  make_package(DEB package)
  get_filename_component(name ${package} NAME)
  if(NOT name MATCHES "^kelvorn_${VERSION}(-[0-9]+)?_[a-z0-9]+\\.deb$")
    fail("the Debian package is named ${name}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} -x ${package} ${WORK_DIR}/unpacked
    RESULT_VARIABLE status ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    fail("dpkg-deb -x ${name} failed:\n${out}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} --field ${package} Package Depends
    OUTPUT_VARIABLE fields)
  if(NOT fields MATCHES "Package: kelvorn\n" OR NOT fields MATCHES "Depends: [^\n]*libc6")
    fail("${name} does not name itself and the libraries it needs:\n${fields}")
  endif()
  set(root ${WORK_DIR}/unpacked/usr)
  if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} -I --fail-on error,warning ${package}
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR out MATCHES "hardening-")
      fail("lintian ${name} reports:\n${out}${err}")
    endif()
  else()
    message(STATUS "lintian not found: the package is not checked by it")
  endif()
elseif(MODE STREQUAL "zip")
  make_package(ZIP package)
  get_filename_component(name ${package} NAME)
  if(NOT name STREQUAL "kelvorn-${VERSION}-win64.zip")
    fail("the Windows archive is named ${name}")
  endif()
  file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package}
    WORKING_DIRECTORY ${WORK_DIR}/unpacked RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${name} cannot be unpacked")
  endif()
  set(root ${WORK_DIR}/unpacked/kelvorn-${VERSION}-win64)
  string(REPLACE "|" ";" emulator "${EMULATOR}")
else()
  fail("MODE must be install, deb or zip, not '${MODE}'")
endif()

if(MODE STREQUAL "zip")
  set(kelvorn ${root}/kelvorn.exe)
  set(decoder ${root}/kelvorn-decode.exe)
  set(overview ${root}/kelvorn-overview.exe)
  set(example ${root}/presets.csv)
  set(pages "")
  set(midi ${root}/kelvorn-midi.exe)
  set(expected ${kelvorn} ${decoder} ${overview} ${example} ${root}/README.txt
               ${root}/LICENSE.txt ${root}/THIRD-PARTY-NOTICES.txt)
  if(WITH_MIDI)
    list(APPEND expected ${midi})
  endif()
else()
  set(kelvorn ${root}/bin/kelvorn)
  set(decoder ${root}/bin/kelvorn-decode)
  set(overview ${root}/bin/kelvorn-overview)
  set(example ${root}/share/kelvorn/presets.csv)
  set(pages ${root}/share/man/man1/kelvorn.1.gz ${root}/share/man/man1/kelvorn-decode.1.gz
            ${root}/share/man/man1/kelvorn-overview.1.gz)
  set(expected ${kelvorn} ${decoder} ${overview} ${example} ${pages}
               ${root}/share/doc/kelvorn/copyright ${root}/share/doc/kelvorn/changelog.gz)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${file})
    fail("not there: ${file}")
  endif()
endforeach()

# kelvorn.html, the page for the browser, beside the example sheet.
get_filename_component(page_there ${example} DIRECTORY)
set(page_there ${page_there}/kelvorn.html)
if(PAGE)
  file(SHA256 ${PAGE} built)
  if(NOT EXISTS ${page_there})
    fail("not there: ${page_there}")
  endif()
  file(SHA256 ${page_there} installed)
  if(NOT installed STREQUAL built)
    fail("${page_there} is not the page the build made (${PAGE})")
  endif()
elseif(EXISTS ${page_there})
  fail("kelvorn.html is there from a build without it")
endif()
# Kelvorn's site beside it, in a folder of its own: the build's, file for
# file and byte for byte (not in the Windows archive).
get_filename_component(site_there ${page_there} DIRECTORY)
set(site_there ${site_there}/site)
if(PAGE AND NOT MODE STREQUAL "zip")
  get_filename_component(site_built ${PAGE} DIRECTORY)
  set(site_built ${site_built}/site)
  file(GLOB built_files RELATIVE ${site_built} ${site_built}/*)
  file(GLOB installed_files RELATIVE ${site_there} ${site_there}/*)
  if(NOT built_files OR NOT built_files STREQUAL installed_files)
    fail("${site_there} holds '${installed_files}', not the site the build made: '${built_files}'")
  endif()
  foreach(file IN LISTS built_files)
    file(SHA256 ${site_built}/${file} built)
    file(SHA256 ${site_there}/${file} installed)
    if(NOT installed STREQUAL built)
      fail("${site_there}/${file} is not the build's")
    endif()
  endforeach()
elseif(EXISTS ${site_there})
  fail("${site_there} is there from a build without it")
endif()
# Debian's copyright file names Kelvorn's licence for every file, whose text
# it holds, and that of what the page carries.
if(NOT MODE STREQUAL "zip")
  file(READ ${root}/share/doc/kelvorn/copyright copyright)
  if(NOT copyright MATCHES "\nFiles: \\*\nCopyright: [^\n]*\nLicense: Expat\n"
     OR NOT copyright MATCHES "\n\nLicense: Expat\n Permission is hereby granted"
     OR NOT copyright MATCHES "\nFiles: usr/share/kelvorn/kelvorn.html\n"
     OR NOT copyright MATCHES "\n\nLicense: Apache-2.0 with LLVM exception\n")
    fail("share/doc/kelvorn/copyright does not give Kelvorn's licence and the page's")
  endif()
endif()

# The text of a file whose every line ends in CR LF. file(READ) drops the CR
# of a line's CR LF: such a file is longer on disk than as read by one byte a
# line.
function(read_crlf_text path result)
  file(READ ${path} text)
  file(SIZE ${path} size)
  string(LENGTH "${text}" length)
  string(REPLACE "\n" "" joined "${text}")
  string(LENGTH "${joined}" joined_length)
  math(EXPR crlf_size "2 * ${length} - ${joined_length}")
  string(FIND "${text}" "\r" lone_return)
  if(NOT size EQUAL crlf_size OR NOT lone_return EQUAL -1 OR NOT text MATCHES "\n$")
    fail("${path}: not every line ends in CR LF")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The zip's licence and notices: text for Windows editors, holding Kelvorn's
# licence and each notice of the toolchain's runtime whole, and naming what
# each covers.
if(MODE STREQUAL "zip")
  read_crlf_text(${root}/LICENSE.txt licence)
  file(READ ${LICENSE} original)
  if(NOT licence STREQUAL original)
    fail("LICENSE.txt is not Kelvorn's LICENSE")
  endif()
  read_crlf_text(${root}/THIRD-PARTY-NOTICES.txt notices)
  string(REPLACE "|" ";" notice_files "${NOTICES}")
  if(notice_files STREQUAL "")
    fail("the build found no notices of the toolchain's runtime")
  endif()
  foreach(file IN LISTS notice_files)
    file(READ ${file} notice)
    string(FIND "${notices}" "${notice}" at)
    if(at EQUAL -1)
      fail("THIRD-PARTY-NOTICES.txt does not hold ${file} whole")
    endif()
  endforeach()
  foreach(part "libstdc++" "libgcc" "GCC RUNTIME LIBRARY EXCEPTION" "MinGW-w64 runtime"
               "winpthreads" "License: ZPL-2.1" "mingw-w64-libraries/winpthreads/*")
    string(FIND "${notices}" "${part}" at)
    if(at EQUAL -1)
      fail("THIRD-PARTY-NOTICES.txt does not name '${part}'")
    endif()
  endforeach()
endif()

run_program(${kelvorn} ${example} presets.syx)
file(SIZE ${WORK_DIR}/presets.syx size)
if(NOT size EQUAL 2352)
  fail("kelvorn wrote ${size} bytes, not 2352")
endif()
run_program(${decoder} presets.syx presets.csv)
# The example's preset lines, each beginning with its bank, name their
# presets after their 30th cell; a dump holds no names, so the sheet decoded
# from it is the example without them.
set(thirty_cells "[0-9][^,\n]*")
foreach(cell RANGE 2 30)
  string(APPEND thirty_cells ",[^,\n]*")
endforeach()
file(READ ${example} original)
string(REGEX REPLACE "\n(${thirty_cells}),[^\n]*" "\n\\1" original "${original}")
file(READ ${WORK_DIR}/presets.csv decoded)
if(NOT decoded STREQUAL original)
  fail("decoding the example's dump did not give the example back without its names")
endif()

# The example's page, from the example where it landed: the page names the
# file alone, so it is the page the tests know, byte for byte.
run_program(${overview} ${example} presets.html)
file(READ ${WORK_DIR}/presets.html page)
file(READ ${GOLDEN} golden)
if(NOT page STREQUAL golden)
  fail("kelvorn-overview did not write the example's page as ${GOLDEN} holds it")
endif()

# kelvorn-midi, where the build has it (RtMidi found, or Windows): there with
# its manual page or its part of the guide, and it runs from where it landed.
if(WITH_MIDI AND MODE STREQUAL "zip")
  execute_process(COMMAND ${emulator} ${midi} --version
    INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  if(NOT status EQUAL 0 OR NOT out MATCHES
     "^kelvorn-midi ${VERSION} \\(WinMM\\)\nCopyright [^\n]*\nReleased under the MIT licence[^\n]*\n$")
    fail("kelvorn-midi.exe --version: exit status ${status}\n${out}${err}")
  endif()
  file(READ ${root}/README.txt guide)
  foreach(step "kelvorn-midi --list" "--receive device.syx" "kelvorn-decode device.syx"
               "kelvorn --check" "--settings-from device.syx" "--send FCB1010_preset.syx"
               "--verify FCB1010_preset.syx" "--loopback-test")
    string(FIND "${guide}" "${step}" at)
    if(at EQUAL -1)
      fail("README.txt does not tell '${step}'")
    endif()
  endforeach()
elseif(WITH_MIDI)
  foreach(file ${root}/bin/kelvorn-midi ${root}/share/man/man1/kelvorn-midi.1.gz)
    if(NOT EXISTS ${file})
      fail("not there: ${file}")
    endif()
  endforeach()
  execute_process(COMMAND ${root}/bin/kelvorn-midi --version
    INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES
     "^kelvorn-midi ${VERSION} \\(RtMidi [0-9.]+\\)\nCopyright [^\n]*\nReleased under the MIT licence[^\n]*\n$"
     OR NOT err STREQUAL "")
    fail("kelvorn-midi --version: exit status ${status}\n${out}${err}")
  endif()
  list(APPEND pages ${root}/share/man/man1/kelvorn-midi.1.gz)
elseif(EXISTS ${root}/bin/kelvorn-midi OR EXISTS ${root}/kelvorn-midi.exe)
  fail("kelvorn-midi is there from a build without it")
endif()

# The manual pages, compressed as Debian ships them, name the example sheet
# where this installation put it.
if(pages)
  if(MODE STREQUAL "deb")
    set(example_there /usr/share/kelvorn/presets.csv)
  else()
    set(example_there ${example})
  endif()
  execute_process(COMMAND gzip -dc ${root}/share/man/man1/kelvorn.1.gz OUTPUT_VARIABLE page)
  string(FIND "${page}" "cp ${example_there} ." at)
  if(at EQUAL -1)
    fail("kelvorn.1 does not name the example sheet at ${example_there}")
  endif()
  get_filename_component(checker_name ${MAN_CHECKER} NAME)
  foreach(page IN LISTS pages)
    if(checker_name STREQUAL "mandoc")
      set(check ${MAN_CHECKER} -T lint)
    else()
      set(check ${MAN_CHECKER} -man -z -ww)
    endif()
    execute_process(COMMAND gzip -dc ${page} COMMAND ${check} RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out STREQUAL "")
      get_filename_component(page_name ${page} NAME)
      fail("${page_name}: ${checker_name} reports:\n${out}")
    endif()
  endforeach()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
