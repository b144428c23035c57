# zel_add_version_header(<target> <file>)
# Makes <target>/<file> from cmake/ZELKelvoVersion.h.in with the project's one version (the
# VERSION of project()), in the target's generated include folder beside its export header, and
# installs it with the target's headers (with ZEL_INSTALL).
function(zel_add_version_header target file)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(generated ${binary_dir}/include/${target}/${file})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ZELKelvoVersion.h.in ${generated} @ONLY)
  if(ZEL_INSTALL)
    install(FILES ${generated} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${target})
  endif()
endfunction()
