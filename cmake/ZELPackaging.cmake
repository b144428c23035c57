# Installs the CMake package config (find_package(ZELKelvoLightBaseServices)) and pkg-config files.
include(CMakePackageConfigHelpers)
set(ZEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZELKelvoLightBaseServices)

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
foreach(pc ZELPlatform ZELKelvoLightBaseServices)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
