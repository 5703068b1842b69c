# The reference of every export, generated from include/zvssn31.h with
# Doxygen (docs/reference/Doxyfile.in) into <build>/docs/reference/html.
# `cmake --build <build> --target docs` makes it; with doxygen on the
# machine every build does too, so an undocumented export fails the build
# (the Doxyfile turns warnings into errors). The SDK installs the pages
# under share/doc/zvssn31/reference.
find_package(Doxygen QUIET)

set(ZVS_REFERENCE_DIR ${CMAKE_BINARY_DIR}/docs/reference)
set(ZVS_REFERENCE_HTML ${ZVS_REFERENCE_DIR}/html)
if(NOT DOXYGEN_FOUND)
  message(STATUS "doxygen not found: no reference (scripts/setup.sh installs it)")
  return()
endif()

configure_file(${PROJECT_SOURCE_DIR}/docs/reference/Doxyfile.in
               ${ZVS_REFERENCE_DIR}/Doxyfile @ONLY)
# Rebuilt when the header, the main page or the configuration changes. The
# old pages go first, so the folder holds only what this header documents;
# the stamp is written only when doxygen gave no warning, so a failed run is
# run again by the next build.
add_custom_command(
  OUTPUT ${ZVS_REFERENCE_DIR}/reference.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZVS_REFERENCE_HTML}
  COMMAND ${DOXYGEN_EXECUTABLE} ${ZVS_REFERENCE_DIR}/Doxyfile
  COMMAND ${CMAKE_COMMAND} -E touch ${ZVS_REFERENCE_DIR}/reference.stamp
  DEPENDS ${PROJECT_SOURCE_DIR}/include/zvssn31.h
          ${PROJECT_SOURCE_DIR}/docs/reference/index.md
          ${ZVS_REFERENCE_DIR}/Doxyfile
  WORKING_DIRECTORY ${ZVS_REFERENCE_DIR}
  COMMENT "Reference of zvssn31.h (doxygen)"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${ZVS_REFERENCE_DIR}/reference.stamp)
