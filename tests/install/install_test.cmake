# Installs Kelvorn into a fresh prefix and uses it as a user would: the
# installed kelvorn converts the installed example sheet, the installed
# kelvorn-decode turns the dump back into the same sheet, kelvorn-midi (where
# built) runs, and every manual page passes the formatter's checks without a
# single warning.
#
# Run with: cmake -DBUILD_DIR=... -DWORK_DIR=... -DMAN_CHECKER=... -DWITH_MIDI=0|1 -P install_test.cmake

function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

# Runs a command in WORK_DIR with standard input at its end; fails unless it
# exits with status 0 and its output ends as a complete run does.
function(run_program)
  execute_process(COMMAND ${ARGN}
    WORKING_DIRECTORY ${WORK_DIR}
    INPUT_FILE /dev/null
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0)
    fail("${ARGN}: exit status ${status}\n${out}")
  endif()
  if(NOT out MATCHES "Job done! Enjoy!\n\nPress ENTER to quit\n$")
    fail("${ARGN}: the run did not end as a complete run does\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  fail("cmake --install failed:\n${out}")
endif()

foreach(installed bin/kelvorn bin/kelvorn-decode share/man/man1/kelvorn.1
                  share/man/man1/kelvorn-decode.1 share/kelvorn/presets.csv)
  if(NOT EXISTS ${prefix}/${installed})
    fail("not installed: ${installed}")
  endif()
endforeach()

set(example ${prefix}/share/kelvorn/presets.csv)
run_program(${prefix}/bin/kelvorn ${example} presets.syx)
file(SIZE ${WORK_DIR}/presets.syx size)
if(NOT size EQUAL 2352)
  fail("the installed kelvorn wrote ${size} bytes, not 2352")
endif()
run_program(${prefix}/bin/kelvorn-decode presets.syx presets.csv)
file(READ ${example} expected)
file(READ ${WORK_DIR}/presets.csv decoded)
if(NOT decoded STREQUAL expected)
  fail("decoding the example's dump did not give the example back")
endif()

# kelvorn-midi, where the build has it (RtMidi found): installed with its
# manual page, and it runs from the prefix.
set(pages kelvorn.1 kelvorn-decode.1)
if(WITH_MIDI)
  foreach(installed bin/kelvorn-midi share/man/man1/kelvorn-midi.1)
    if(NOT EXISTS ${prefix}/${installed})
      fail("not installed: ${installed}")
    endif()
  endforeach()
  execute_process(COMMAND ${prefix}/bin/kelvorn-midi --version
    INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^kelvorn-midi [0-9.]+ \\(RtMidi [0-9.]+\\)\n$"
     OR NOT err STREQUAL "")
    fail("the installed kelvorn-midi --version: exit status ${status}\n${out}${err}")
  endif()
  list(APPEND pages kelvorn-midi.1)
elseif(EXISTS ${prefix}/bin/kelvorn-midi)
  fail("kelvorn-midi installed by a build without it")
endif()

get_filename_component(checker_name ${MAN_CHECKER} NAME)
foreach(page ${pages})
  if(checker_name STREQUAL "mandoc")
    set(check ${MAN_CHECKER} -T lint ${prefix}/share/man/man1/${page})
  else()
    set(check ${MAN_CHECKER} -man -z -ww ${prefix}/share/man/man1/${page})
  endif()
  execute_process(COMMAND ${check} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "")
    fail("${page}: ${checker_name} reports:\n${out}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
