# What `cmake --install` puts where besides the library (library/Library.cmake), and the Debian
# packages that CPack makes of it (`cpack -G DEB` in the build folder):
#   zor               the game, its pictures, sounds and font (with the font's licence), a desktop
#                     entry, an icon and AppStream metadata
#   velloro-devserver the local backend, with a systemd unit that runs it as its own user on
#                     /var/lib/velloro-devserver
#   libvelloro-dev    the client library (shared and static), headers, .proto files, CMake
#                     package and pkg-config file
# The game finds its files from where its binary lies: beside it in build/app, or in
# ../share/zor when installed.
include(GNUInstallDirs)

set(ZOR_APP_ID org.zor.Zor)
set(ZOR_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zor)

# The game.
install(TARGETS zor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${ZOR_APP_DIR}/a ${ZOR_APP_DIR}/i ${ZOR_APP_DIR}/builtin ${ZOR_APP_DIR}/fonts
  DESTINATION ${ZOR_DATA_DIR} COMPONENT game)
install(FILES ${ZOR_FONT_DIR}/OFL.txt DESTINATION ${ZOR_DATA_DIR}/fonts COMPONENT game)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/game/${ZOR_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${ZOR_APP_DIR}/builtin/icon.png RENAME ${ZOR_APP_ID}.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT game)
configure_file(${CMAKE_CURRENT_LIST_DIR}/game/${ZOR_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/${ZOR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZOR_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

# The devserver. Its unit names the program by the prefix it is installed under, which is
# known only at install time.
install(TARGETS velloro-devserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT devserver)
# Its config file goes under /etc for the system's prefix, else under the prefix's own etc/; in
# the package it is a conffile, so an edited one survives upgrades.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(configFolder /etc/velloro-devserver)
  else()
    set(configFolder \"\${CMAKE_INSTALL_PREFIX}/etc/velloro-devserver\")
  endif()
  # file(INSTALL) puts DESTDIR before the folder itself.
  file(INSTALL \"${CMAKE_CURRENT_LIST_DIR}/devserver/devserver.toml\" DESTINATION \"\${configFolder}\")
  set(VELLORO_DEVSERVER_CONFIG \"\${configFolder}/devserver.toml\")
  set(VELLORO_DEVSERVER_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velloro-devserver\")
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/velloro-devserver.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/devserver/velloro-devserver.service.in\" \"\${unit}\" @ONLY)
  set(roomsUnit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/velloro-devserver-rooms.service\")
  message(STATUS \"Installing: \${roomsUnit}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/devserver/velloro-devserver-rooms.service.in\" \"\${roomsUnit}\" @ONLY)
  " COMPONENT devserver)

set(CPACK_PACKAGE_NAME zor)
set(CPACK_PACKAGE_VENDOR "The Zor developers")
set(CPACK_PACKAGE_CONTACT "The Zor developers <zor@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game devserver library)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME zor)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DESCRIPTION "Rock Paper Scissors Lizard Spock for the desktop
 A portrait game of Rock Paper Scissors Lizard Spock against four computer opponents, or
 against another player online through its game backend.")

set(CPACK_DEBIAN_DEVSERVER_PACKAGE_NAME velloro-devserver)
set(CPACK_DEBIAN_DEVSERVER_PACKAGE_SECTION net)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/devserver/conffiles "/etc/velloro-devserver/devserver.toml\n")
set(CPACK_DEBIAN_DEVSERVER_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/devserver/conffiles)
set(CPACK_COMPONENT_DEVSERVER_DESCRIPTION "Local backend for games on libvelloro
 Speaks the backend's HTTP API and realtime room protocol, stores in SQLite and stands in for
 the social sign-in service, so that games can be played and tested on one machine.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvelloro-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libprotobuf-dev, libboost-dev, libssl-dev")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "Client library of the game backend (development files)
 HTTP RPC with Protocol Buffers bodies, sign-in, an object database with change tracking and
 realtime rooms over TCP: shared and static library, headers, .proto files, CMake package and
 pkg-config file.")

include(CPack)
