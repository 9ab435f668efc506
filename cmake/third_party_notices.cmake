# THIRD-PARTY-NOTICES.txt of the Windows archive. A static MinGW-w64 build
# puts parts of its toolchain's runtime into every .exe: GCC's libstdc++ and
# libgcc (GPL 3 with the GCC Runtime Library Exception), the MinGW-w64
# runtime and winpthreads (ZPL 2.1, MIT and others). Their licences ask that
# their notices travel with the programs, so the file holds each one as the
# toolchain's own packages state it: the copyright file of the package that
# installed each library, found through dpkg on the build machine (or named
# by hand, where no dpkg knows the toolchain). Written at configure time, and
# written again when one of those files changes.

set(KELVORN_GCC_RUNTIME_NOTICE "" CACHE FILEPATH
    "The copyright file of GCC's runtime (libstdc++, libgcc); empty: asked of dpkg")
set(KELVORN_MINGW_RUNTIME_NOTICE "" CACHE FILEPATH
    "The copyright file of the MinGW-w64 runtime and winpthreads; empty: asked of dpkg")

# The copyright files, one each, of the packages that installed `libraries`
# (as the compiler finds them), into `result`; empty when one of them cannot
# be found.
function(kelvorn_copyright_files_of result)
  set(files "")
  foreach(library IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The compiler answers with the bare name when it has no such file.
    if(NOT IS_ABSOLUTE "${path}")
      set(${result} "" PARENT_SCOPE)
      return()
    endif()
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND dpkg-query --search "${path}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE ":.*" "" package "${owner}")
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT status EQUAL 0 OR package STREQUAL "" OR NOT EXISTS ${copyright})
      set(${result} "" PARENT_SCOPE)
      return()
    endif()
    # Packages built from one source share one copyright file, through a
    # link to the same folder.
    file(REAL_PATH ${copyright} copyright)
    list(APPEND files ${copyright})
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(${result} "${files}" PARENT_SCOPE)
endfunction()

# `text` with CR LF line ends, however its lines ended.
function(kelvorn_crlf text result)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Writes the notices to `destination`, with CR LF line ends as every Windows
# editor shows them, and installs it beside the programs. The files used go
# to KELVORN_RUNTIME_NOTICES, for the tests. Without all of them nothing is
# written, and installing fails with the reason: an archive without the
# notices would break those licences.
function(kelvorn_install_third_party_notices destination)
  file(REMOVE ${destination})
  set(KELVORN_RUNTIME_NOTICES "" CACHE INTERNAL "The notices in THIRD-PARTY-NOTICES.txt")
  set(parts
    "GCC's runtime: libstdc++ (the C++ standard library) and libgcc, under the GNU General Public License version 3 with the GCC Runtime Library Exception 3.1, which lets programs compiled with GCC carry them under terms of their own"
    "The MinGW-w64 runtime (the programs' start-up code and C library) and winpthreads (threads), under the Zope Public License 2.1, the MIT licence and the other terms its notice lists")
  set(libraries "libstdc++.a libgcc.a libgcc_eh.a"
                "crt2.o libmingw32.a libmingwex.a libmsvcrt.a libwinpthread.a")
  set(by_hand KELVORN_GCC_RUNTIME_NOTICE KELVORN_MINGW_RUNTIME_NOTICE)

  set(text "Third-party notices for Kelvorn for Windows\n")
  string(APPEND text "===========================================\n\n")
  string(APPEND text "Kelvorn's own licence is in LICENSE.txt. To run without any DLL, each\n")
  string(APPEND text "program in this folder carries parts of the runtime of the compiler that\n")
  string(APPEND text "built it. Their notices follow, as the build machine's toolchain packages\n")
  string(APPEND text "state them.\n")
  set(used "")
  foreach(index RANGE 1)
    list(GET parts ${index} part)
    list(GET libraries ${index} names)
    list(GET by_hand ${index} variable)
    if(${variable})
      set(files ${${variable}})
    else()
      separate_arguments(names UNIX_COMMAND "${names}")
      kelvorn_copyright_files_of(files ${names})
    endif()
    if(NOT files)
      set(missing "no notice of ${part} found: set ${variable} to its copyright file")
      message(WARNING "${missing}; the Windows archive cannot be made without it")
      install(CODE "message(FATAL_ERROR \"THIRD-PARTY-NOTICES.txt: ${missing}\")")
      return()
    endif()
    foreach(file IN LISTS files)
      if(NOT EXISTS ${file})
        message(FATAL_ERROR "${variable}: ${file} does not exist")
      endif()
      file(READ ${file} notice)
      string(APPEND text "\n\n${part}.\nFrom ${file}:\n")
      string(APPEND text "------------------------------------------------------------------------\n")
      string(APPEND text "${notice}")
      list(APPEND used ${file})
    endforeach()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${used})
  set(KELVORN_RUNTIME_NOTICES "${used}" CACHE INTERNAL "The notices in THIRD-PARTY-NOTICES.txt")
  kelvorn_crlf("${text}" text)
  file(WRITE ${destination} "${text}")
  install(FILES ${destination} DESTINATION .)
endfunction()
