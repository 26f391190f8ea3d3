# Files shipped beside the program. The build tree keeps them in <build>/share/dunmere-analyst, the
# same place relative to the programs as an installation (<prefix>/share/dunmere-analyst), so the
# one lookup routine (platform/DataFiles.h) finds them in both.

include(GNUInstallDirs)
set(DUNMERE_DATA_BUILD_DIR ${CMAKE_BINARY_DIR}/share/dunmere-analyst)
set(DUNMERE_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/dunmere-analyst)
file(MAKE_DIRECTORY ${DUNMERE_DATA_BUILD_DIR})
if(NOT TARGET dunmere_data)
  add_custom_target(dunmere_data ALL)
endif()

# dunmere_add_picture(SVG file.svg OUTPUT name.ext SIZE WIDTH HEIGHT [BACKGROUND colour])
# Renders our SVG drawing into the shipped raster file `name.ext` at build time.
function(dunmere_add_picture)
  cmake_parse_arguments(P "" "SVG;OUTPUT;BACKGROUND" "SIZE" ${ARGN})
  get_filename_component(svg ${P_SVG} ABSOLUTE)
  set(out ${DUNMERE_DATA_BUILD_DIR}/${P_OUTPUT})
  add_custom_command(OUTPUT ${out}
    COMMAND render-picture ${svg} ${out} ${P_SIZE} ${P_BACKGROUND}
    DEPENDS render-picture ${svg}
    COMMENT "Drawing ${P_OUTPUT}" VERBATIM)
  string(MAKE_C_IDENTIFIER "dunmere_picture_${P_OUTPUT}" target)
  add_custom_target(${target} DEPENDS ${out})
  add_dependencies(dunmere_data ${target})
  install(FILES ${out} DESTINATION ${DUNMERE_DATA_INSTALL_DIR})
endfunction()

# dunmere_add_data_file(FILE path [TARGET target_that_makes_it])
# Ships a file that is in the repo (copied at build time) or made by another target.
function(dunmere_add_data_file)
  cmake_parse_arguments(D "" "FILE;TARGET" "" ${ARGN})
  get_filename_component(name ${D_FILE} NAME)
  set(out ${DUNMERE_DATA_BUILD_DIR}/${name})
  if(D_TARGET)
    add_dependencies(dunmere_data ${D_TARGET})
    install(FILES ${D_FILE} DESTINATION ${DUNMERE_DATA_INSTALL_DIR})
    return()
  endif()
  get_filename_component(source ${D_FILE} ABSOLUTE)
  add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}
                     DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER "dunmere_file_${name}" target)
  add_custom_target(${target} DEPENDS ${out})
  add_dependencies(dunmere_data ${target})
  install(FILES ${out} DESTINATION ${DUNMERE_DATA_INSTALL_DIR})
endfunction()
