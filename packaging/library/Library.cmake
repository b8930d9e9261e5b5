# The installable libvelloro: the client's core and the runtime pieces it runs on (event loop,
# HTTP, TCP, log, system values), as a shared library (versioned) and a static one, with the
# public headers, the .proto files of the API messages, a CMake package (find_package(Velloro
# CONFIG) gives Velloro::velloro, and Velloro::velloro_static) and a pkg-config file. It holds no
# display: a game hands a sign-in its own bridge/StageView.h, or velloro::headlessStage().
# Included from src/CMakeLists.txt once velloro_core is defined.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELLORO_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/velloro)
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
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${VELLORO_INCLUDE_DIR}>)
  target_compile_definitions(${library} INTERFACE BOOST_ASIO_NO_DEPRECATED)
  target_compile_features(${library} INTERFACE cxx_std_20)
  target_link_libraries(${library} PUBLIC protobuf::libprotobuf OpenSSL::SSL OpenSSL::Crypto
    Threads::Threads Boost::boost)
endforeach()

# The shared library itself is the runtime component (the libvelloro0 package), its link for the
# linker and everything else of building against it the library component (libvelloro-dev).
install(TARGETS velloro_shared velloro_static EXPORT VelloroTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)

# The public headers: those of the client's folders and of the runtime pieces in the library.
# The display-bound ones stay with the game.
file(GLOB_RECURSE VELLORO_PUBLIC_HEADERS RELATIVE ${CMAKE_SOURCE_DIR}/src CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/bridge/*.h ${CMAKE_SOURCE_DIR}/src/utils/velloro/*.h)
list(REMOVE_ITEM VELLORO_PUBLIC_HEADERS
  bridge/utils/BadgePicture.h
  utils/velloro/DisplayStage.h
)
foreach(header ${VELLORO_PUBLIC_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/src/${header} COMPONENT library
    DESTINATION ${VELLORO_INCLUDE_DIR}/${folder})
endforeach()
set(VELLORO_RUNTIME_HEADERS)
get_target_property(runtime_sources platform_runtime SOURCES)
foreach(source ${runtime_sources})
  string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
  list(APPEND VELLORO_RUNTIME_HEADERS ${CMAKE_SOURCE_DIR}/platform/${header})
endforeach()
install(FILES ${VELLORO_RUNTIME_HEADERS} ${CMAKE_SOURCE_DIR}/platform/runtime/Clock.h
  COMPONENT library DESTINATION ${VELLORO_INCLUDE_DIR}/platform/runtime)
foreach(source ${VELLORO_PROTO_SOURCES})
  string(REGEX REPLACE "\\.cc$" ".h" header ${source})
  install(FILES ${header} COMPONENT library
    DESTINATION ${VELLORO_INCLUDE_DIR}/bridge/generated/messages)
endforeach()
# The .proto files keep their import paths (bridge/generated/messages/...) below this folder.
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
