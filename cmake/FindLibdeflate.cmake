# Finds libdeflate and defines Libdeflate::Libdeflate. Tries libdeflate's own config package
# first (a CMake build of it installs one), then pkg-config, then a plain search.
if(TARGET Libdeflate::Libdeflate)
  set(Libdeflate_FOUND TRUE)
  return()
endif()

find_package(libdeflate CONFIG QUIET)
foreach(candidate libdeflate::libdeflate_static libdeflate::libdeflate_shared)
  if(TARGET ${candidate})
    add_library(Libdeflate::Libdeflate INTERFACE IMPORTED)
    target_link_libraries(Libdeflate::Libdeflate INTERFACE ${candidate})
    set(Libdeflate_FOUND TRUE)
    return()
  endif()
endforeach()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_LIBDEFLATE QUIET libdeflate)
endif()

find_path(Libdeflate_INCLUDE_DIR NAMES libdeflate.h HINTS ${PC_LIBDEFLATE_INCLUDE_DIRS})
find_library(Libdeflate_LIBRARY NAMES deflate libdeflate
  HINTS ${PC_LIBDEFLATE_LIBDIR} ${PC_LIBDEFLATE_LIBRARY_DIRS})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Libdeflate REQUIRED_VARS Libdeflate_LIBRARY Libdeflate_INCLUDE_DIR)

if(Libdeflate_FOUND)
  add_library(Libdeflate::Libdeflate UNKNOWN IMPORTED)
  set_target_properties(Libdeflate::Libdeflate PROPERTIES
    IMPORTED_LOCATION "${Libdeflate_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Libdeflate_INCLUDE_DIR}")
endif()
mark_as_advanced(Libdeflate_INCLUDE_DIR Libdeflate_LIBRARY)
