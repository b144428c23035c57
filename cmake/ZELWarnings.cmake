# The project's warnings for every target it builds; with ZEL_WERROR (on in the presets and CI)
# they are errors. A host that adds the project gets the warnings on our targets only.
option(ZEL_WERROR "Treat the project's warnings as errors" OFF)

function(zel_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive- $<$<BOOL:${ZEL_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
      -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Wcast-qual -Wformat=2
      $<$<BOOL:${ZEL_WERROR}>:-Werror>)
  endif()
endfunction()

# A shared library must resolve every symbol it uses at link time, so a missing definition is a
# build error here rather than a load error in a host.
function(zel_require_defined_symbols target)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND ZEL_SANITIZE STREQUAL "")
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()
