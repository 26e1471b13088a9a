# What `cmake --install` puts where, and the Debian package CPack builds from it
# (scripts/package). The installed program is started from the desktop menu through kx30-start,
# which gives each user a program folder of their own; see packaging/.
include(GNUInstallDirs)

set(KX30_APP_ID "org.kx30.Companion")
set(KX30_RELEASE_DATE "2026-12-18" CACHE STRING "Release date written into the AppStream metadata and the manual page")
set(KX30_HOMEPAGE "https://kx30.example.org" CACHE STRING "The project's home page, for the AppStream metadata")
set(KX30_SCREENSHOT_URL "${KX30_HOMEPAGE}/screenshots" CACHE STRING
  "Where the pictures of docs/screenshots/ are published, for the AppStream metadata")

set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_out ${CMAKE_BINARY_DIR}/packaging)
set(KX30_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kx30)

# The .mdb reader stands beside kx30 and kx30ctl, where both look for it.
install(TARGETS kx30 kx30ctl kx30-devsim kx30-mdb-reader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${_pkg}/kx30-start DESTINATION ${CMAKE_INSTALL_BINDIR})

# kx30-start copies these into the user's program folder.
file(GLOB _languages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lang/*.txt)
install(FILES ${_languages} DESTINATION ${KX30_DATA_DIR}/Language)
if(EXISTS ${_pkg}/KX30.jpg)
  install(FILES ${_pkg}/KX30.jpg DESTINATION ${KX30_DATA_DIR})
endif()

install(FILES ${_pkg}/${KX30_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${_pkg}/${KX30_APP_ID}.metainfo.xml.in ${_out}/${KX30_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_out}/${KX30_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${CMAKE_SOURCE_DIR}/docs/admin-guide.md
              ${CMAKE_SOURCE_DIR}/docs/cli.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icon: the SVG as drawn, and a 256 px PNG made from it for menus that take no SVG.
set(_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${_pkg}/${KX30_APP_ID}.svg DESTINATION ${_icons}/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  add_custom_command(OUTPUT ${_out}/${KX30_APP_ID}.png
    COMMAND ${RSVG_CONVERT} -w 256 -h 256 -o ${_out}/${KX30_APP_ID}.png ${_pkg}/${KX30_APP_ID}.svg
    DEPENDS ${_pkg}/${KX30_APP_ID}.svg VERBATIM)
  add_custom_target(kx30_icon_png ALL DEPENDS ${_out}/${KX30_APP_ID}.png)
  install(FILES ${_out}/${KX30_APP_ID}.png DESTINATION ${_icons}/256x256/apps)
else()
  message(WARNING "rsvg-convert not found (scripts/setup installs librsvg2-bin): the 256 px icon is not installed")
endif()

# The manual pages. Those of kx30ctl and kx30-devsim carry their --help text.
set(_man ${CMAKE_INSTALL_MANDIR}/man1)
foreach(_prog kx30ctl kx30-devsim)
  add_custom_command(OUTPUT ${_out}/${_prog}.1.gz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${_prog}> -DTEMPLATE=${_pkg}/${_prog}.1.in
      -DOUTPUT=${_out}/${_prog}.1 -DPROJECT_VERSION=${PROJECT_VERSION}
      -DKX30_RELEASE_DATE=${KX30_RELEASE_DATE} -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    COMMAND gzip -9nf ${_out}/${_prog}.1
    DEPENDS ${_prog} ${_pkg}/${_prog}.1.in ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake VERBATIM)
  list(APPEND _pages ${_out}/${_prog}.1.gz)
endforeach()
configure_file(${_pkg}/kx30.1.in ${_out}/kx30.1 @ONLY)
file(CONFIGURE OUTPUT ${_out}/kx30-start.1 CONTENT ".so man1/kx30.1\n")
foreach(_page kx30 kx30-start)
  add_custom_command(OUTPUT ${_out}/${_page}.1.gz
    COMMAND gzip -9nkf ${_out}/${_page}.1
    DEPENDS ${_out}/${_page}.1 VERBATIM)
  list(APPEND _pages ${_out}/${_page}.1.gz)
endforeach()
add_custom_target(kx30_manpages ALL DEPENDS ${_pages})
install(FILES ${_pages} DESTINATION ${_man})

# The Debian package. Its dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps), plus the plugins Qt loads at run time: the SQLite driver of the user database
# and the SVG image and icon engines that draw the program's icons.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kx30)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The KX30 companion developers")
set(CPACK_PACKAGE_CONTACT "The KX30 companion developers <kx30@example.org>" CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion application of the KX30 handheld spirometer")
set(CPACK_PACKAGE_DESCRIPTION "Downloads forced-expiration tests from the KX30 spirometer over its USB serial bridge
or over Bluetooth, keeps each test as a case file per user, and shows the measured values
against predicted normals with flow-volume and volume-time curves, the GLI Global 2022
z-scores with their interpretation, and the quality of each test and of the day's session.
Draws a user's trend over time, prints reports with the physician's diagnosis or saves them
as PDF, and exports cases as CSV or FHIR. Includes kx30ctl, the command line for scripts,
and kx30-devsim, a device simulator for trying the program without a device.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KX30_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The charts and reports draw Latin letters in Liberation Serif and Chinese in AR PL UMing; the
# PDF embeds them and takes its sRGB profile from libgs-common.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6, fonts-liberation2, fonts-arphic-uming, libgs-common")
# Qt's own dialog texts come translated.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# The Bluetooth link talks to the Bluetooth service; the USB cable works without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bluez")
set(CPACK_STRIP_FILES ON)
include(CPack)
