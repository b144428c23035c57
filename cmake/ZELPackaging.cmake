# Installs the CMake package config (find_package(ZELKelvoLightBaseServices)) and pkg-config files.
# Their version is the project's, as in ZELKelvoVersion.h.
include(CMakePackageConfigHelpers)
set(ZEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZELKelvoLightBaseServices)

# The platform library's private dependencies are pugixml, zlib and libdeflate. Shared,
# it needs nothing of them from a consumer: the .pc file names them as Libs.private only, which
# asks for no .pc of theirs. Static libraries bring them to the consumer: the package config
# finds them (with the project's find modules, installed beside it), the .pc file requires them
# (pkg-config --static follows), the headers need the static define, and the module's start-up
# unit is asked for by name (zel_link_start_up).
get_target_property(ZEL_PACKAGE_TYPE ZELPlatform TYPE)
if(ZEL_PACKAGE_TYPE STREQUAL "STATIC_LIBRARY")
  set(ZEL_PACKAGE_SHARED OFF)
  set(ZEL_PC_PLATFORM_CFLAGS " -DZEL_PLATFORM_STATIC_DEFINE")
  set(ZEL_PC_KELVO_CFLAGS " -DZEL_KELVO_STATIC_DEFINE")
  set(ZEL_PC_KELVO_LIBS " -Wl,--undefined=MARVEN_INTERNAL_ZELKelvoLightBaseServices")
  set(ZEL_PC_PLATFORM_PRIVATE "Requires.private: pugixml zlib libdeflate")
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/FindLibdeflate.cmake
    DESTINATION ${ZEL_CMAKE_DIR})
else()
  set(ZEL_PACKAGE_SHARED ON)
  set(ZEL_PC_PLATFORM_CFLAGS "")
  set(ZEL_PC_KELVO_CFLAGS "")
  set(ZEL_PC_KELVO_LIBS "")
  set(ZEL_PC_PLATFORM_PRIVATE "Libs.private: -lpugixml -lz -ldeflate")
endif()

install(EXPORT ZELKelvoLightBaseServicesTargets NAMESPACE ZEL:: DESTINATION ${ZEL_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZELKelvoLightBaseServicesConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZELKelvoLightBaseServicesConfig.cmake INSTALL_DESTINATION ${ZEL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZELKelvoLightBaseServicesConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZELKelvoLightBaseServicesConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ZELKelvoLightBaseServicesConfigVersion.cmake DESTINATION ${ZEL_CMAKE_DIR})

# The .pc files name the prefix relative to their own folder, so that a package installed with
# cmake --install --prefix X (or moved) gives X's paths.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZEL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ZEL_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  set(ZEL_PC_PREFIX "\${pcfiledir}/${ZEL_PC_PREFIX}")
endif()
set(ZEL_PC_FILES ZELPlatform ZELKelvoLightBaseServices)
if(TARGET ZELKelvoC)
  list(APPEND ZEL_PC_FILES ZELKelvoC)
endif()
foreach(pc ${ZEL_PC_FILES})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
