# 64-bit build of the Windows program: the same sources and settings as the
# 32-bit one. Not shipped and not part of the test run; Wine runs it without
# emulation, which makes it a quicker check while working on the Win32 side.
set(CORVELIN_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
