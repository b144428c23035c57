# Finds minizip (no CMake package of its own on most systems) and defines Minizip::Minizip.
# Tries a config package first, then pkg-config, then a plain search.
# The libraries read and write zip archives by themselves; minizip serves the benchmarks' peer
# (<minizip/zip.h>, <minizip/unzip.h>).
if(TARGET Minizip::Minizip)
  set(Minizip_FOUND TRUE)
  return()
endif()

find_package(minizip CONFIG QUIET)
if(TARGET minizip::minizip)
  add_library(Minizip::Minizip INTERFACE IMPORTED)
  target_link_libraries(Minizip::Minizip INTERFACE minizip::minizip)
  set(Minizip_FOUND TRUE)
  return()
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_MINIZIP QUIET minizip)
endif()

find_path(Minizip_INCLUDE_DIR NAMES minizip/unzip.h
  HINTS ${PC_MINIZIP_INCLUDEDIR}/.. ${PC_MINIZIP_INCLUDE_DIRS}/..)
find_library(Minizip_LIBRARY NAMES minizip HINTS ${PC_MINIZIP_LIBDIR} ${PC_MINIZIP_LIBRARY_DIRS})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Minizip REQUIRED_VARS Minizip_LIBRARY Minizip_INCLUDE_DIR)

if(Minizip_FOUND)
  find_package(ZLIB REQUIRED)
  add_library(Minizip::Minizip UNKNOWN IMPORTED)
  set_target_properties(Minizip::Minizip PROPERTIES
    IMPORTED_LOCATION "${Minizip_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Minizip_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
mark_as_advanced(Minizip_INCLUDE_DIR Minizip_LIBRARY)
