# WebAssembly build with Debian's Emscripten (package emscripten). The page and
# its files land in CORVELIN_WEB_SITE (out/web by the web preset).
#
# Emscripten's JavaScript optimiser needs acorn (package node-acorn), which a
# node from outside Debian finds only through NODE_PATH: every link gets it.
# Emscripten's "ports" download sources while building and are never used.
set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten)
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

set(_corvelin_node_path env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER ${_corvelin_node_path})
set(CMAKE_CXX_LINKER_LAUNCHER ${_corvelin_node_path})
