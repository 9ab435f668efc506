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

# Appends to `text` (of the caller) the notice of the runtime part `title`,
# which `terms` sum up: the copyright files that `variable` names, or else
# those of the packages that installed `libraries`. Appends the files used to
# `used`, or leaves it empty when one is missing.
function(kelvorn_append_notice title terms variable)
  if(NOT "${${variable}}" STREQUAL "")
    set(files ${${variable}})
  else()
    kelvorn_copyright_files_of(files ${ARGN})
  endif()
  if(NOT files)
    set(used "" PARENT_SCOPE)
    set(missing "no notice of ${title} found: set ${variable} to its copyright file" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "." "-" rule "${title}")
  string(APPEND text "\n\n${title}\n${rule}\n${terms}\n")
  foreach(file IN LISTS files)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${variable}: ${file} does not exist")
    endif()
    file(READ ${file} notice)
    string(APPEND text "\nAs ${file} on the build machine states it:\n\n${notice}")
  endforeach()
  set(text "${text}" PARENT_SCOPE)
  set(used ${used} ${files} PARENT_SCOPE)
endfunction()

# Writes the notices to `destination`, with CR LF line ends as every Windows
# editor shows them, and installs it beside the programs. The files used go
# to KELVORN_RUNTIME_NOTICES, for the tests. Without all of them nothing is
# written, and installing fails with the reason: an archive without the
# notices would break those licences.
function(kelvorn_install_third_party_notices destination)
  file(REMOVE ${destination})
  set(KELVORN_RUNTIME_NOTICES "" CACHE INTERNAL "The notices in THIRD-PARTY-NOTICES.txt")
  set(text "Third-party notices for Kelvorn for Windows
===========================================

Kelvorn's own licence is in LICENSE.txt. To run without any DLL, each
program in this folder carries parts of the runtime of the compiler that
built it. Their notices follow, as the build machine's toolchain packages
state them.
")
  set(used "")
  kelvorn_append_notice("libstdc++ and libgcc, from GCC"
    "The C++ standard library and the compiler's support routines, under the
GNU General Public License version 3 with the GCC Runtime Library Exception
3.1, which lets programs compiled with GCC carry them under terms of their
own."
    KELVORN_GCC_RUNTIME_NOTICE libstdc++.a libgcc.a libgcc_eh.a)
  if(used)
    kelvorn_append_notice("The MinGW-w64 runtime and winpthreads"
      "The programs' start-up code, parts of their C library, and winpthreads
(threads), under the Zope Public License 2.1, the MIT licence (Expat) and
the other terms that the notice lists."
      KELVORN_MINGW_RUNTIME_NOTICE crt2.o libmingw32.a libmingwex.a libmsvcrt.a libwinpthread.a)
  endif()
  if(NOT used)
    message(WARNING "${missing}; the Windows archive cannot be made without it")
    install(CODE "message(FATAL_ERROR \"THIRD-PARTY-NOTICES.txt: ${missing}\")")
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${used})
  set(KELVORN_RUNTIME_NOTICES "${used}" CACHE INTERNAL "The notices in THIRD-PARTY-NOTICES.txt")
  kelvorn_crlf("${text}" text)
  file(WRITE ${destination} "${text}")
  install(FILES ${destination} DESTINATION .)
endfunction()
