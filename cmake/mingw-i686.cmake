# Cross build of the 32-bit Windows program with MinGW-w64 (Debian's
# g++-mingw-w64-i686). Tests run through Wine (tools/wine-run.sh).
#
# cmake/mingw-x86_64.cmake reuses this file for a 64-bit build of the same
# sources: Wine runs 32-bit programs only where the host kernel runs 32-bit
# Linux programs, and the 64-bit build lets the Windows tests run everywhere.
if(NOT CORVELIN_MINGW_ARCH)
  set(CORVELIN_MINGW_ARCH i686)
endif()
set(CMAKE_SYSTEM_NAME Windows)
if(CORVELIN_MINGW_ARCH STREQUAL "x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

set(CORVELIN_MINGW_PREFIX ${CORVELIN_MINGW_ARCH}-w64-mingw32)
# The posix thread model: its libstdc++ has std::mutex and std::thread, which
# GoogleTest needs; winpthread is linked statically below.
set(CMAKE_C_COMPILER ${CORVELIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVELIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVELIN_MINGW_PREFIX}-windres)
set(CMAKE_AR ${CORVELIN_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${CORVELIN_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${CORVELIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything of the compiler's own runtime is linked in, so the executables
# import system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release at -O2: smaller, and clear of GCC 12's false -Wrestrict alarms on
# std::string concatenation at -O3.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
# Release executables carry no symbol tables.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")

# Windows binaries run on this machine through Wine, in a prefix of the build
# tree. tools/wine-run.sh runs 32-bit programs through qemu user-mode
# emulation where the kernel cannot run 32-bit code (tools/wine32.sh), so
# CTest, test discovery and a developer's own ctest run them alike.
get_filename_component(_corvelin_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_corvelin_root}/tools/wine-run.sh")

# Configuring only reads the machine: what is missing is named, and
# tools/setup.sh installs it.
find_program(_corvelin_mingw_cxx ${CORVELIN_MINGW_PREFIX}-g++-posix)
if(NOT _corvelin_mingw_cxx)
  message(FATAL_ERROR "${CORVELIN_MINGW_PREFIX}-g++-posix is missing: run tools/setup.sh "
                      "(the MinGW-w64 cross compiler)")
endif()
