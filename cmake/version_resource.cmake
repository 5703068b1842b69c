# zvs_add_version_resource(target description filename): gives the target a
# version resource carrying the project's version, so that Explorer's
# properties page and GetFileVersionInfo show which release a file belongs
# to. `description` becomes FileDescription, `filename` OriginalFilename.
set(ZVS_VERSION_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

function(zvs_add_version_resource target description filename)
  set(ZVS_RC_DESCRIPTION "${description}")
  set(ZVS_RC_FILENAME "${filename}")
  get_filename_component(ZVS_RC_INTERNAL_NAME "${filename}" NAME_WE)
  # The four numbers of the binary fields; a missing tweak counts as 0.
  set(ZVS_RC_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH}")
  if(PROJECT_VERSION_TWEAK STREQUAL "")
    string(APPEND ZVS_RC_NUMBERS ",0")
  else()
    string(APPEND ZVS_RC_NUMBERS ",${PROJECT_VERSION_TWEAK}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(ZVS_RC_FILETYPE 0x1L) # VFT_APP
  else()
    set(ZVS_RC_FILETYPE 0x2L) # VFT_DLL
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${ZVS_VERSION_RC_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
