# Installing the game: `cmake --install` lays it out under the prefix (/usr/local
# by default) with the program in bin/ and its data in share/tankduels/; the
# Debian package (cpack -G DEB) uses Debian's games layout under /usr: the
# program in games/ and the data in share/games/tankduels/. The program finds its
# data from its own place, so one build serves both.
include(GNUInstallDirs)

set(TD_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(TD_APP_ID org.tankduels.TankDuels)

# The icon: the own tank's shapes drawn by the game's shape interpreter into the
# hicolor theme's sizes and an SVG. Not for the fuzz build, which installs nothing.
if(NOT TD_FUZZ)
  add_executable(td_icongen ${CMAKE_SOURCE_DIR}/tools/icongen.cpp)
  target_compile_options(td_icongen PRIVATE ${TD_WARNINGS})
  target_link_libraries(td_icongen PRIVATE td_game PNG::PNG)
  set(TD_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
  set(TD_ICON_FILES ${TD_ICON_DIR}/scalable/apps/tankduels.svg)
  foreach(size 16 32 48 64 128 256)
    list(APPEND TD_ICON_FILES ${TD_ICON_DIR}/${size}x${size}/apps/tankduels.png)
  endforeach()
  add_custom_command(
    OUTPUT ${TD_ICON_FILES}
    COMMAND td_icongen ${TD_ICON_DIR}
    DEPENDS td_icongen
    COMMENT "Drawing the icon from the tank's shape"
    VERBATIM)
  add_custom_target(td_icons ALL DEPENDS ${TD_ICON_FILES})
endif()

# The manual page and the package's changelog, compressed as Debian wants them
# (no time stamp in the gzip header, so the package is reproducible).
find_program(TD_GZIP gzip REQUIRED)
foreach(pair "docs/tankduels.6;tankduels.6.gz" "packaging/changelog;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${target}
    COMMAND sh -c "${TD_GZIP} -9nc '${CMAKE_SOURCE_DIR}/${source}' > '${CMAKE_BINARY_DIR}/${target}'"
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND TD_GZIPPED ${CMAKE_BINARY_DIR}/${target})
endforeach()
add_custom_target(td_gzipped ALL DEPENDS ${TD_GZIPPED})

# One layout's rules, for one install component.
function(td_install_layout component bindir datadir)
  set(args COMPONENT ${component} ${ARGN})
  install(TARGETS tankduels RUNTIME DESTINATION ${bindir} ${args})
  install(FILES ${TD_FONT_DATA} DESTINATION ${datadir} ${args})
  install(FILES ${TD_PACKAGING_DIR}/tankduels.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications ${args})
  install(FILES ${TD_PACKAGING_DIR}/${TD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          ${args})
  install(FILES ${CMAKE_BINARY_DIR}/tankduels.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 ${args})
  if(NOT TD_FUZZ)
    install(DIRECTORY ${TD_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons ${args})
  endif()
endfunction()

td_install_layout(game ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/tankduels)
td_install_layout(deb games ${CMAKE_INSTALL_DATADIR}/games/tankduels EXCLUDE_FROM_ALL)
install(FILES ${TD_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tankduels COMPONENT deb EXCLUDE_FROM_ALL)

# The Debian package, built from this build tree with only the games layout.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tankduels)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};tankduels;deb;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player tank battle over a serial line, a modem or the network")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tank Duels is a faithful port of an old two-player tank battle that two PCs\n"
    "played over a serial line. Each player steers a tank, fires a phaser and\n"
    "torpedoes, raises a shield, and tries to bring the other tank's damage to 100\n"
    "first. The players meet over a real serial port, a direct TCP link, or a\n"
    "virtual modem that dials and answers over the network. A practice match is\n"
    "played alone.")
set(CPACK_PACKAGE_CONTACT "Tank Duels maintainers <maintainers@tankduels.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Finds the desktop's own pictures folder for the screenshots (else ~/Pictures);
# the mDNS daemon announces and lists the players on the network (AT&L), and
# its name service lets ATDgamebox.local find a machine of the network by name.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-user-dirs, avahi-daemon, libnss-mdns")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# The checks players' and packagers' tools make; skipped (77) where a tool is missing
# (scripts/setup-deps.sh --test installs them).
add_test(NAME Install.DesktopEntryIsValid
         COMMAND sh -c "command -v desktop-file-validate >/dev/null || exit 77; desktop-file-validate \"$1\""
                 - ${TD_PACKAGING_DIR}/tankduels.desktop)
add_test(NAME Install.MetainfoIsValid
         COMMAND sh -c "command -v appstreamcli >/dev/null || exit 77; appstreamcli validate --no-net \"$1\""
                 - ${TD_PACKAGING_DIR}/${TD_APP_ID}.metainfo.xml)
set_tests_properties(Install.DesktopEntryIsValid Install.MetainfoIsValid PROPERTIES SKIP_RETURN_CODE 77)
# What ships is the plain build: the sanitizer builds skip the package.
if(NOT TD_SANITIZE AND NOT TD_TSAN AND NOT TD_FUZZ)
  add_test(NAME Install.PackageInstallsAndRuns
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/package_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(Install.PackageInstallsAndRuns PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
