# Release packages with CPack (tools/package.sh, "make package", runs them):
#   Linux:   corvelin_<version>_amd64.deb
#   Windows: Corvelin-<version>-win32.zip (Corvelin.exe, README.txt, LICENSE.txt)
# tools/package.sh builds the Windows installer with wixl from the files the
# zip holds (packaging/windows/corvelin.wxs).
set(CPACK_PACKAGE_NAME Corvelin)
set(CPACK_PACKAGE_VENDOR "The Corvelin developers")
set(CPACK_PACKAGE_CONTACT "The Corvelin developers <developers@corvelin.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "endless animated scene across the width of the screen")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SOURCE_GENERATOR "")
# The build tree is never packed: only what the install rules install.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The release build's program carries no symbols already (-s); the zip
  # holds it byte for byte.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Corvelin-${PROJECT_VERSION}-win32")
  # The three files at the top of the archive.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_NAME corvelin)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvelin.org/")
  # The libraries' packages come from dpkg-shlibdeps; the Chinese text needs
  # the WenQuanYi font, which fontconfig finds.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The summary above is its first line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Corvelin opens one window as wide as the screen and plays a scene in it
until it is closed: an animated portrait at the left, a red line of
instruction text, and a figure that walks leftwards into the portrait,
vanishes on contact and starts again from the right.
.
The package also holds corvelin-sim, which plays the same scene on a
virtual screen with a virtual clock and writes pictures and a trace.")
endif()

include(CPack)
