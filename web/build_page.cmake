# kelvorn.html and Kelvorn's site from the main build: where emscripten is
# found, web/ is built as a project of its own with it (it compiles the same
# sources once more for WebAssembly) and the page and the folder site/ land
# in the build folder beside the programs.
# Where it is missing, everything else builds as before.
find_program(KELVORN_EMCMAKE emcmake)
find_program(KELVORN_EMXX em++)
find_program(KELVORN_NODE NAMES node nodejs)
if(NOT KELVORN_EMCMAKE OR NOT KELVORN_EMXX)
  message(STATUS "kelvorn.html is not built: no emscripten (em++ and emcmake, Debian package emscripten)")
  return()
endif()
if(NOT KELVORN_NODE)
  message(STATUS "kelvorn.html is not built: no node, which emscripten and the page's build need")
  return()
endif()

# Debian's emscripten runs an optimizer that needs the acorn module
# (package node-acorn), which node finds through NODE_PATH; the page's build
# passes it on to the link. The build itself is the generator's own, so that
# make's jobs are shared with it.
set(KELVORN_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where node finds acorn for emscripten")
set(web_env ${CMAKE_COMMAND} -E env "NODE_PATH=${KELVORN_NODE_PATH}")
set(web_launcher "")
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(web_launcher "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}")
endif()

# Make passes its jobs on to a recursive make; any other generator (Ninja)
# builds the page's project through CMake.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(web_build "$(MAKE)")
else()
  set(web_build ${CMAKE_COMMAND} --build <BINARY_DIR>)
endif()

include(ExternalProject)
ExternalProject_Add(kelvorn-web
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/web
  BINARY_DIR ${CMAKE_BINARY_DIR}/web
  CONFIGURE_COMMAND ${web_env} ${KELVORN_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
    -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release -DKELVORN_NODE=${KELVORN_NODE}
    -DKELVORN_NODE_PATH=${KELVORN_NODE_PATH} ${web_launcher}
  BUILD_COMMAND ${web_build}
  # The site's folder is made anew, so that nothing of an older build stays.
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/kelvorn.html
    ${CMAKE_BINARY_DIR}/kelvorn.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/site
    COMMAND ${CMAKE_COMMAND} -E copy_directory <BINARY_DIR>/site ${CMAKE_BINARY_DIR}/site
  # The page's own build knows what changed, in web/ or in the core's sources.
  BUILD_ALWAYS TRUE
  BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/kelvorn.html ${CMAKE_BINARY_DIR}/site/index.html)
