# zel_add_library(NAME <target> ALIAS <name under ZEL::> EXPORT_MACRO <prefix> EXPORT_HEADER <file>
#                 SOURCES <src/...cpp>... [PUBLIC_LINK <targets>...] [PRIVATE_LINK <targets>...])
# One of the project's libraries, shared unless BUILD_SHARED_LIBS is set OFF: its public headers in include/<target>/, its sources
# in src/ (given relative to src/), an export header <target>/<file> made at configure time with
# the <prefix>_EXPORT macros, the project's warnings, C++17 asked of every consumer, and (with
# ZEL_INSTALL) the install rules of the library, its headers and its export header. A static
# library defines <prefix>_STATIC_DEFINE for itself and every consumer (the .pc files say it too),
# so that its export macros are empty instead of naming DLL imports.
include(GenerateExportHeader)

function(zel_add_library)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;ALIAS;EXPORT_MACRO;EXPORT_HEADER"
    "SOURCES;PUBLIC_LINK;PRIVATE_LINK")
  set(target ${ARG_NAME})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/src/)
  if(DEFINED BUILD_SHARED_LIBS AND NOT BUILD_SHARED_LIBS)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_compile_definitions(${target} PUBLIC ${ARG_EXPORT_MACRO}_STATIC_DEFINE)
  else()
    add_library(${target} SHARED ${ARG_SOURCES})
  endif()
  add_library(ZEL::${ARG_ALIAS} ALIAS ${target})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/include/${target}/${ARG_EXPORT_HEADER})
  generate_export_header(${target} BASE_NAME ${ARG_EXPORT_MACRO} EXPORT_FILE_NAME ${generated})
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
           $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_features(${target} PUBLIC cxx_std_17)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME ${ARG_ALIAS}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  zel_set_warnings(${target})
  zel_require_defined_symbols(${target})
  if(ZEL_INSTALL)
    install(TARGETS ${target} EXPORT ZELKelvoLightBaseServicesTargets
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(DIRECTORY include/${target} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(FILES ${generated} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${target})
  endif()
endfunction()

# zel_link_start_up(<target> <symbol>)
# A static library's start-up unit (the static initialisers that register its components and
# make its constants) is linked only when something in it is used; a host that calls, say, only
# the codec would run without it. Every consumer of the static library therefore asks the linker
# for <symbol>, defined in that unit, so that the unit is always linked. Shared libraries run
# their start-up when they are loaded and need nothing.
function(zel_link_start_up target symbol)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_link_options(${target} INTERFACE "LINKER:--undefined=${symbol}")
  endif()
endfunction()
