# The installable libvelloro: the client's core and the runtime pieces it runs on (event loop,
# HTTP, TCP, log, system values), as a shared library (versioned) and a static one, with the
# public headers (<velloro/velloro.h> brings them all), the .proto files of the API messages, a
# CMake package (find_package(Velloro CONFIG) gives Velloro::velloro, and Velloro::velloro_static)
# and a pkg-config file. It holds no display: a game hands a sign-in its own stage
# (<velloro/StageView.h>), or velloro::headlessStage().
# Included from src/CMakeLists.txt once velloro_core is defined.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELLORO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velloro)
set(VELLORO_OBJECTS $<TARGET_OBJECTS:velloro_core> $<TARGET_OBJECTS:platform_runtime>)

add_library(velloro_shared SHARED ${VELLORO_OBJECTS})
add_library(velloro_static STATIC ${VELLORO_OBJECTS})
set_target_properties(velloro_shared PROPERTIES
  OUTPUT_NAME velloro EXPORT_NAME velloro
  VERSION ${PROJECT_VERSION} SOVERSION ${VELLORO_SOVERSION})
set_target_properties(velloro_static PROPERTIES OUTPUT_NAME velloro EXPORT_NAME velloro_static)
foreach(library velloro_shared velloro_static)
  set_target_properties(${library} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_include_directories(${library} INTERFACE
    $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${library} INTERFACE cxx_std_20)
  # What the library runs on stays inside it: a program links the static library with these
  # (CMake and pkg-config name them), the shared one without.
  target_link_libraries(${library} PRIVATE protobuf::libprotobuf OpenSSL::SSL OpenSSL::Crypto
    Threads::Threads)
  add_dependencies(${library} velloro_public_headers)
endforeach()
# The shared library exports the API of velloro:: and nothing of what it is built on.
target_link_options(velloro_shared PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/exports.map)
set_target_properties(velloro_shared PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/exports.map)

# The shared library itself is the runtime component (the libvelloro0 package), its link for the
# linker and everything else of building against it the library component (libvelloro-dev).
install(TARGETS velloro_shared velloro_static EXPORT VelloroTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)

# The public headers: the client's API as a program sees it, each installed as <velloro/NAME>
# (a source path, as the tree includes it, and its public name). The tree's includes are
# rewritten to that form into build/include, which the install copies, and the comments above
# declarations become documentation comments (public_header.py); a public header that includes
# anything else (a runtime piece, a generated message, Boost, protobuf, the display) fails the
# build. The game's room names (bridge/RoomTypes.h), the implementation object and
# the channel stay inside.
set(VELLORO_PUBLIC_HEADERS
  bridge/Arg.h=Arg.h
  bridge/BigDB.h=BigDB.h
  bridge/Client.h=Client.h
  bridge/ClientSettings.h=ClientSettings.h
  bridge/Connection.h=Connection.h
  bridge/DatabaseObject.h=DatabaseObject.h
  bridge/ErrorLog.h=ErrorLog.h
  bridge/GameFS.h=GameFS.h
  bridge/LocalBackend.h=LocalBackend.h
  bridge/Message.h=Message.h
  bridge/MessageEvent.h=MessageEvent.h
  bridge/Multiplayer.h=Multiplayer.h
  bridge/PartnerPay.h=PartnerPay.h
  bridge/PayVault.h=PayVault.h
  bridge/PlayerInsight.h=PlayerInsight.h
  bridge/PopupHost.h=PopupHost.h
  bridge/RoomInfo.h=RoomInfo.h
  bridge/RoomLimits.h=RoomLimits.h
  bridge/SimpleGameFS.h=SimpleGameFS.h
  bridge/StageView.h=StageView.h
  bridge/Value.h=Value.h
  bridge/VaultItem.h=VaultItem.h
  bridge/generated/BigDB.h=generated/BigDB.h
  bridge/generated/ErrorLog.h=generated/ErrorLog.h
  bridge/generated/MessageTypes.h=generated/MessageTypes.h
  bridge/generated/Multiplayer.h=generated/Multiplayer.h
  bridge/generated/PartnerPay.h=generated/PartnerPay.h
  bridge/generated/PayVault.h=generated/PayVault.h
  bridge/generated/PlayerInsight.h=generated/PlayerInsight.h
  bridge/generated/VelloroError.h=generated/VelloroError.h
  bridge/generated/VelloroRegistrationError.h=generated/VelloroRegistrationError.h
  bridge/utils/BinarySerializer.h=BinarySerializer.h
  utils/velloro/PublicApi.h=velloro.h
  utils/velloro/QuickConnectForwarder.h=QuickConnectForwarder.h
  utils/velloro/Runtime.h=Runtime.h
  utils/velloro/Velloro.h=Entry.h
)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELLORO_PUBLIC_TREE ${CMAKE_BINARY_DIR}/include)
set(VELLORO_PUBLIC_MAP ${CMAKE_BINARY_DIR}/packaging/public-headers.txt)
list(JOIN VELLORO_PUBLIC_HEADERS "\n" map_text)
file(CONFIGURE OUTPUT ${VELLORO_PUBLIC_MAP} CONTENT "${map_text}\n")
set(VELLORO_PUBLIC_OUTPUTS)
foreach(entry ${VELLORO_PUBLIC_HEADERS})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 source)
  list(GET pair 1 name)
  set(output ${VELLORO_PUBLIC_TREE}/velloro/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/public_header.py
      ${CMAKE_SOURCE_DIR}/src/${source} ${output} ${VELLORO_PUBLIC_MAP}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/${source} ${VELLORO_PUBLIC_MAP}
      ${CMAKE_CURRENT_LIST_DIR}/public_header.py
    COMMENT "public header velloro/${name}")
  list(APPEND VELLORO_PUBLIC_OUTPUTS ${output})
endforeach()
add_custom_target(velloro_public_headers ALL DEPENDS ${VELLORO_PUBLIC_OUTPUTS})
install(DIRECTORY ${VELLORO_PUBLIC_TREE}/velloro COMPONENT library
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
# The .proto files of the API messages, for peers that speak the API themselves; they keep their
# import paths (bridge/generated/messages/...) below this folder.
foreach(proto ${VELLORO_PROTO_FILES})
  install(FILES ${CMAKE_SOURCE_DIR}/src/${proto} COMPONENT library
    DESTINATION ${CMAKE_INSTALL_DATADIR}/velloro/proto/bridge/generated/messages)
endforeach()

install(EXPORT VelloroTargets NAMESPACE Velloro:: COMPONENT library
  DESTINATION ${VELLORO_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VelloroConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/VelloroConfig.cmake INSTALL_DESTINATION ${VELLORO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/VelloroConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/VelloroConfig.cmake
  ${CMAKE_BINARY_DIR}/packaging/VelloroConfigVersion.cmake
  COMPONENT library DESTINATION ${VELLORO_CMAKE_DIR})

# The file finds its prefix from where it lies, so a package installed anywhere works.
file(RELATIVE_PATH VELLORO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VELLORO_PC_TO_PREFIX "${VELLORO_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/velloro.pc.in ${CMAKE_BINARY_DIR}/packaging/velloro.pc
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/velloro.pc COMPONENT library
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The reference manual, from the public headers and manual/mainpage.md, where Doxygen is there:
# `cmake --build build --target docs` writes build/docs/html, which installs with the
# development files. The build itself never fails on the manual; the test Docs.NoWarnings does
# on any warning (an undocumented public member among them).
find_package(Doxygen QUIET)
set(VELLORO_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
if(DOXYGEN_FOUND)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/manual/Doxyfile.in ${CMAKE_BINARY_DIR}/packaging/Doxyfile
    @ONLY)
  add_custom_command(OUTPUT ${VELLORO_DOCS_DIR}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E remove_directory ${VELLORO_DOCS_DIR}/html
    COMMAND Doxygen::doxygen ${CMAKE_BINARY_DIR}/packaging/Doxyfile
    DEPENDS velloro_public_headers ${VELLORO_PUBLIC_OUTPUTS} ${CMAKE_BINARY_DIR}/packaging/Doxyfile
      ${CMAKE_CURRENT_LIST_DIR}/manual/mainpage.md ${CMAKE_SOURCE_DIR}/examples/quickstart/main.cpp
    COMMENT "the reference manual of libvelloro")
  add_custom_target(docs ALL DEPENDS ${VELLORO_DOCS_DIR}/html/index.html)
  # Packages map components to packages: the manual goes with the headers, in the component
  # that VELLORO_DOCS_COMPONENT names.
  set(VELLORO_DOCS_COMPONENT library)
  install(DIRECTORY ${VELLORO_DOCS_DIR}/html COMPONENT ${VELLORO_DOCS_COMPONENT} OPTIONAL
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velloro)
endif()
