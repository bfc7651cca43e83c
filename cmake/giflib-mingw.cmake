# giflib for the Windows cross build: a static library built
# with the cross compiler from Debian's own source package, which
# tools/setup.sh unpacks into build/_deps/ (tools/fetch-giflib.sh).
# Configuring only looks for it.
# Defines GIF::GIF, the target the native find_package(GIF) gives.
if(NOT CORVELIN_GIFLIB_SOURCE_DIR)
  file(GLOB _corvelin_giflib_dirs LIST_DIRECTORIES true "${CMAKE_BINARY_DIR}/_deps/giflib-*"
       "${PROJECT_SOURCE_DIR}/build/_deps/giflib-*")
  foreach(dir IN LISTS _corvelin_giflib_dirs)
    if(EXISTS "${dir}/gif_lib.h" AND EXISTS "${dir}/dgif_lib.c")
      set(CORVELIN_GIFLIB_SOURCE_DIR "${dir}")
      break()
    endif()
  endforeach()
endif()
if(NOT CORVELIN_GIFLIB_SOURCE_DIR OR NOT EXISTS "${CORVELIN_GIFLIB_SOURCE_DIR}/gif_lib.h")
  message(FATAL_ERROR
    "giflib sources for the cross build are missing: run tools/setup.sh (it unpacks Debian's "
    "giflib source package into ${PROJECT_SOURCE_DIR}/build/_deps), or set "
    "CORVELIN_GIFLIB_SOURCE_DIR to an unpacked giflib source tree")
endif()
set(CORVELIN_GIFLIB_SOURCE_DIR "${CORVELIN_GIFLIB_SOURCE_DIR}" CACHE PATH
    "Unpacked giflib sources that the cross build compiles")
set(_corvelin_giflib_dir "${CORVELIN_GIFLIB_SOURCE_DIR}")

add_library(corvelin_giflib STATIC
  ${_corvelin_giflib_dir}/dgif_lib.c
  ${_corvelin_giflib_dir}/egif_lib.c
  ${_corvelin_giflib_dir}/gifalloc.c
  ${_corvelin_giflib_dir}/gif_err.c
  ${_corvelin_giflib_dir}/gif_font.c
  ${_corvelin_giflib_dir}/gif_hash.c
  ${_corvelin_giflib_dir}/openbsd-reallocarray.c)
set_target_properties(corvelin_giflib PROPERTIES C_STANDARD 99 OUTPUT_NAME gif)
# Third-party code: built as its makers build it, without our warning flags.
target_compile_options(corvelin_giflib PRIVATE -w)
target_include_directories(corvelin_giflib SYSTEM PUBLIC ${_corvelin_giflib_dir})
add_library(GIF::GIF ALIAS corvelin_giflib)
set(GIF_FOUND TRUE)
