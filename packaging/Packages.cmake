# What `cmake --install` puts where besides the library (library/Library.cmake), and the Debian
# packages that CPack makes of it (`cpack -G DEB` in the build folder), each component one:
#   game      zor                the game in /usr/games, its pictures, sounds and font, a desktop
#                                entry, an icon, AppStream metadata and its manual page
#   devserver velloro-devserver  the local backend, with systemd units that run it as its own user
#                                on /var/lib/velloro-devserver, its config file and the room
#                                server's settings in /etc (conffiles)
#   cli       velloro-cli        the terminal client of any backend (a package of its own: it
#                                talks to hosted backends too, and needs no server beside it)
#   runtime   libvelloro0        the shared library, by its SONAME
#   library   libvelloro-dev     headers, static library, .proto files, CMake package, pkg-config
#                                file and the link to the shared library
# Each has its copyright file and Debian changelog; the binaries are stripped, their debug
# information goes to -dbgsym packages (.ddeb) beside them. The packages are meant to be made
# from a RelWithDebInfo build: a Release one has no debug information to put there.
# The game finds its files from where its binary lies: beside it in build/app, or in
# ../share/zor when installed.
include(GNUInstallDirs)

# The project's domain, as in the game's application id: its home page and the packages'
# maintainer address come from it.
set(ZOR_PROJECT_DOMAIN zor.org)
set(ZOR_HOMEPAGE https://${ZOR_PROJECT_DOMAIN}/)
set(ZOR_MAINTAINER "Zor packaging team <packaging@${ZOR_PROJECT_DOMAIN}>")
set(ZOR_APP_ID org.zor.Zor)
set(ZOR_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zor)
set(ZOR_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)
# The Debian revision of this packaging of the project's version.
set(ZOR_DEBIAN_REVISION 1)
set(ZOR_DEBIAN_VERSION ${PROJECT_VERSION}-${ZOR_DEBIAN_REVISION})

# The game.
install(TARGETS zor RUNTIME DESTINATION ${ZOR_INSTALL_GAMESDIR} COMPONENT game)
install(DIRECTORY ${ZOR_APP_DIR}/a ${ZOR_APP_DIR}/i ${ZOR_APP_DIR}/builtin ${ZOR_APP_DIR}/fonts
  DESTINATION ${ZOR_DATA_DIR} COMPONENT game)
install(FILES ${ZOR_FONT_DIR}/OFL.txt DESTINATION ${ZOR_DATA_DIR}/fonts COMPONENT game)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/game/${ZOR_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${ZOR_APP_DIR}/builtin/icon.png RENAME ${ZOR_APP_ID}.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT game)
configure_file(${CMAKE_CURRENT_LIST_DIR}/game/${ZOR_APP_ID}.metainfo.xml
  ${ZOR_PACKAGING_BINARY_DIR}/${ZOR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${ZOR_PACKAGING_BINARY_DIR}/${ZOR_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

# The devserver. Its units name the program by the prefix it is installed under, which is known
# only at install time; under /usr (a package) its settings go to /etc, elsewhere below the
# prefix, as GNUInstallDirs has it.
install(TARGETS velloro-devserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT devserver)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(settings /etc/velloro-devserver)
  else()
    set(settings \"\${CMAKE_INSTALL_PREFIX}/etc/velloro-devserver\")
  endif()
  # The server's config file, which its unit passes alone. (file(INSTALL) puts DESTDIR before
  # the folder itself.)
  file(INSTALL \"${CMAKE_CURRENT_LIST_DIR}/devserver/devserver.toml\" DESTINATION \"\${settings}\")
  set(VELLORO_DEVSERVER_CONFIG \"\${settings}/devserver.toml\")
  set(VELLORO_DEVSERVER_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velloro-devserver\")
  set(units \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
  foreach(unit velloro-devserver.service velloro-devserver-rooms.service)
    message(STATUS \"Installing: \${units}/\${unit}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/devserver/\${unit}.in\" \"\${units}/\${unit}\" @ONLY)
  endforeach()
  # The room server's settings may hold a database password: root's alone.
  file(INSTALL \"${CMAKE_CURRENT_LIST_DIR}/devserver/rooms.env\" DESTINATION \"\${settings}\"
    PERMISSIONS OWNER_READ OWNER_WRITE)
  " COMPONENT devserver)

# The terminal client.
install(TARGETS velloro-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)

# Manual pages, made by help2man from each program's --help and --version.
find_program(ZOR_HELP2MAN help2man)
if(ZOR_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  set(ZOR_MAN_PAGES)
  foreach(page "zor;6;game;a Rock Paper Scissors Lizard Spock game"
      "velloro-devserver;1;devserver;local backend for games built on libvelloro"
      "velloro-cli;1;cli;terminal client of a libvelloro game backend")
    list(GET page 0 program)
    list(GET page 1 section)
    list(GET page 2 component)
    list(GET page 3 summary)
    set(man ${ZOR_PACKAGING_BINARY_DIR}/man/${program}.${section}.gz)
    add_custom_command(OUTPUT ${man}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ZOR_PACKAGING_BINARY_DIR}/man
      COMMAND ${ZOR_HELP2MAN} --no-info --no-discard-stderr --section ${section}
        --name ${summary} --include ${CMAKE_CURRENT_LIST_DIR}/man/${program}.h2m
        --output ${ZOR_PACKAGING_BINARY_DIR}/man/${program}.${section} $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${ZOR_PACKAGING_BINARY_DIR}/man/${program}.${section}
      DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/man/${program}.h2m
      COMMENT "Writing the manual page of ${program}" VERBATIM)
    list(APPEND ZOR_MAN_PAGES ${man})
    install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${ZOR_MAN_PAGES})
else()
  message(STATUS "help2man not found: the packages have no manual pages (scripts/setup installs it)")
endif()

# Every package's copyright file and Debian changelog. The game's copyright file also holds the
# font's licence.
# The licence's terms, without its title and copyright line (the copyright file has its own).
file(READ ${CMAKE_SOURCE_DIR}/LICENSE ZOR_LICENSE_TEXT)
string(FIND "${ZOR_LICENSE_TEXT}" "Permission is hereby granted" terms)
string(SUBSTRING "${ZOR_LICENSE_TEXT}" ${terms} -1 ZOR_LICENSE_TEXT)
set(ZOR_FONT_LICENSE_TEXT "")
if(EXISTS ${ZOR_FONT_DIR}/OFL.txt)
  file(READ ${ZOR_FONT_DIR}/OFL.txt ZOR_FONT_LICENSE_TEXT)
endif()
# A licence in a copyright file is indented by one space, with " ." for an empty line.
foreach(text ZOR_LICENSE_TEXT ZOR_FONT_LICENSE_TEXT)
  string(STRIP "${${text}}" body)
  string(REGEX REPLACE "\r" "" body "${body}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" body "${body}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  set(${text}_DEP5 " ${body}")
endforeach()
function(zor_debian_docs component package)
  set(ZOR_COPYRIGHT_FONT "")
  if(component STREQUAL "game")
    set(ZOR_COPYRIGHT_FONT "
Files: third_party/fonts/*
Copyright: 2012 Brian J. Bonislawsky DBA Astigmatic (AOETI)
Comment: Audiowide, installed as /usr/share/zor/fonts/Audiowide_400Regular.ttf. The font's
 own copy of its licence lies beside it as OFL.txt.
License: OFL-1.1
")
  endif()
  set(ZOR_PACKAGE ${package})
  set(docs ${ZOR_PACKAGING_BINARY_DIR}/doc/${package})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian/copyright.in ${docs}/copyright @ONLY)
  if(component STREQUAL "game")
    file(APPEND ${docs}/copyright "
License: OFL-1.1
${ZOR_FONT_LICENSE_TEXT_DEP5}
")
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian/changelog.in ${docs}/changelog.Debian
    @ONLY)
  # gzip -n: no name nor time stamp, so that the same changelog packs to the same bytes.
  execute_process(COMMAND gzip -9nf ${docs}/changelog.Debian RESULT_VARIABLE packed)
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${docs}/changelog.Debian")
  endif()
  install(FILES ${docs}/copyright ${docs}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

foreach(entry "game;zor" "devserver;velloro-devserver" "cli;velloro-cli"
    "runtime;libvelloro${VELLORO_SOVERSION}" "library;libvelloro-dev")
  list(GET entry 0 component)
  list(GET entry 1 package)
  zor_debian_docs(${component} ${package})
endforeach()

# The devserver's maintainer scripts, and the files in /etc that dpkg keeps as the admin left
# them.
configure_file(${CMAKE_CURRENT_LIST_DIR}/devserver/conffiles
  ${ZOR_PACKAGING_BINARY_DIR}/devserver/conffiles COPYONLY)
foreach(script postinst prerm postrm)
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/devserver/${script}
    DESTINATION ${ZOR_PACKAGING_BINARY_DIR}/devserver
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
endforeach()
# The shared library asks for the loader's cache to be rebuilt by a trigger, once per dpkg run.
file(WRITE ${ZOR_PACKAGING_BINARY_DIR}/runtime/triggers "activate-noawait ldconfig\n")

set(CPACK_PACKAGE_NAME zor)
set(CPACK_PACKAGE_VENDOR "The Zor developers")
set(CPACK_PACKAGE_CONTACT "${ZOR_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game devserver cli runtime library)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZOR_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZOR_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Stripped binaries, with their debug information in a -dbgsym package each.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# CPack strips the programs and the shared library itself; this strips the static library.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripStaticLibraries.cmake)
# Mends the -dbgsym packages and the shared library's, where CPack falls short of Debian's rules.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/FinishPackages.cmake)
set(CPACK_ZOR_DOC_DIR ${ZOR_PACKAGING_BINARY_DIR}/doc)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME zor)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# libepoxy opens the OpenGL library at run time, so that dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "libgl1")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "xvfb")
set(CPACK_COMPONENT_GAME_DESCRIPTION "Rock Paper Scissors Lizard Spock game
A portrait game of Rock Paper Scissors Lizard Spock for the desktop. Play
against four computer opponents, or against another player online through
the game's backend, with levels, achievements, themes and a leaderboard.")

set(CPACK_DEBIAN_DEVSERVER_PACKAGE_NAME velloro-devserver)
set(CPACK_DEBIAN_DEVSERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_DEVSERVER_PACKAGE_CONTROL_EXTRA ${ZOR_PACKAGING_BINARY_DIR}/devserver/conffiles
  ${ZOR_PACKAGING_BINARY_DIR}/devserver/postinst ${ZOR_PACKAGING_BINARY_DIR}/devserver/prerm
  ${ZOR_PACKAGING_BINARY_DIR}/devserver/postrm)
set(CPACK_COMPONENT_DEVSERVER_DESCRIPTION "local backend for games built on libvelloro
Speaks the backend's HTTP API and realtime room protocol, stores its data in
SQLite or PostgreSQL and stands in for the social sign-in service, so that
games can be played and tested on one machine. A web console shows what it
holds. The package runs it as a systemd service on the loopback address.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME velloro-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION net)
set(CPACK_COMPONENT_CLI_DESCRIPTION "terminal client of a libvelloro game backend
Signs in to a backend and calls it from the command line: reads and writes
objects of its database, shows and changes a player's vault, and joins
realtime rooms, for scripts and for testing a game's backend by hand.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvelloro${VELLORO_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${ZOR_PACKAGING_BINARY_DIR}/runtime/triggers)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "client library of the velloro game backend
HTTP RPC with Protocol Buffers bodies, sign-in, an object database with change
tracking and realtime rooms over TCP, for games and tools that talk to a
velloro backend.
.
This package holds the shared library.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvelloro-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libvelloro${VELLORO_SOVERSION} (= ${ZOR_DEBIAN_VERSION}), libprotobuf-dev, libssl-dev")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "client library of the velloro game backend (development files)
HTTP RPC with Protocol Buffers bodies, sign-in, an object database with change
tracking and realtime rooms over TCP, for games and tools that talk to a
velloro backend.
.
This package holds the headers, the static library, the .proto files of the
API messages, a CMake package and a pkg-config file.")

include(CPack)
