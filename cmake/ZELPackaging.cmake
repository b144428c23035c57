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

foreach(pc ZELPlatform ZELKelvoLightBaseServices)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
