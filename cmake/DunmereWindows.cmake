# The program on Windows: what it loads, put beside it, and how it is handed to users.
#
# - dunmere_windows_runtime (built with everything): the DLLs the programs and tests of the build
#   folder import that Windows lacks (Qt's, the compiler's runtime), and Qt's plugins, copied into
#   the folder of the programs. Qt's deployment tool does the same on Windows; it does not run in a
#   cross build.
# - windows_installer (`cmake --build <dir> --target windows_installer`): a folder laid out as the
#   installation is (every file beside DunmereAnalyst.exe), made into
#   dunmere-analyst-<version>-setup.exe with NSIS (makensis) and into the portable
#   dunmere-analyst-<version>-windows-x64.zip.
if(NOT WIN32 OR NOT DUNMERE_QT OR NOT TARGET dunmere-analyst)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Core)
if(CMAKE_OBJDUMP)
  set(DUNMERE_OBJDUMP ${CMAKE_OBJDUMP})
else()
  find_program(DUNMERE_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
endif()
get_target_property(qt_core_location Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_location)
  get_target_property(qt_core_location Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin_dir ${qt_core_location} DIRECTORY)
set(qt_plugins_dir ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
# Where the DLLs are looked up: Qt's own folder (which holds the compiler's runtime DLLs too, see
# scripts/windows-qt), then the compiler's folders.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE compiler_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(compiler_dll_dir "${compiler_dll}" DIRECTORY)
set(runtime_search ${qt_bin_dir} ${compiler_dll_dir} /usr/x86_64-w64-mingw32/lib)
# The Windows platform and, for the tests, the offscreen one; the native styles; every picture
# format; the SQLite driver the help engine reads its collection with.
set(runtime_plugins platforms/qwindows.dll platforms/qoffscreen.dll styles/*.dll imageformats/*.dll
    sqldrivers/qsqlite.dll)
file(GLOB print_plugins ${qt_plugins_dir}/printsupport/*.dll)
if(print_plugins)
  list(APPEND runtime_plugins printsupport/*.dll)
endif()

set(runtime_roots $<TARGET_FILE:dunmere-analyst>)
foreach(module Widgets Charts PrintSupport Help Sql Svg Test)
  if(TARGET Qt6::${module})
    list(APPEND runtime_roots $<TARGET_FILE:Qt6::${module}>)
  endif()
endforeach()
# Qt's DLLs and plugins are put there when the build is configured too: the tests' discovery runs
# each test program as soon as it is linked, before the window program is.
set(configure_roots)
foreach(module Widgets Charts PrintSupport Help Sql Test)
  if(TARGET Qt6::${module})
    get_target_property(module_location Qt6::${module} IMPORTED_LOCATION_RELEASE)
    if(module_location)
      list(APPEND configure_roots ${module_location})
    endif()
  endif()
endforeach()
string(REPLACE ";" "|" configure_roots_arg "${configure_roots}")
string(REPLACE ";" "|" configure_search_arg "${runtime_search}")
string(REPLACE ";" "|" configure_plugins_arg "${runtime_plugins}")
execute_process(COMMAND ${CMAKE_COMMAND} -DDEST=${PROJECT_BINARY_DIR}/bin -DROOTS=${configure_roots_arg}
                        -DSEARCH=${configure_search_arg} -DOBJDUMP=${DUNMERE_OBJDUMP}
                        -DPLUGINS_FROM=${qt_plugins_dir} -DPLUGINS=${configure_plugins_arg}
                        -P ${PROJECT_SOURCE_DIR}/cmake/WindowsRuntime.cmake
                RESULT_VARIABLE runtime_status)
if(NOT runtime_status EQUAL 0)
  message(FATAL_ERROR "Copying Qt's DLLs into ${PROJECT_BINARY_DIR}/bin failed")
endif()

# Lists travel to the script joined by "|" (a ";" would split the command).
string(REPLACE ";" "|" runtime_plugins_arg "${runtime_plugins}")
string(REPLACE ";" "|" runtime_search_arg "${runtime_search}")
string(REPLACE ";" "|" runtime_roots_arg "${runtime_roots}")
add_custom_target(dunmere_windows_runtime ALL
  COMMAND ${CMAKE_COMMAND} -DDEST=$<TARGET_FILE_DIR:dunmere-analyst> -DROOTS=${runtime_roots_arg}
          -DSEARCH=${runtime_search_arg} -DOBJDUMP=${DUNMERE_OBJDUMP} -DPLUGINS_FROM=${qt_plugins_dir}
          -DPLUGINS=${runtime_plugins_arg} -P ${PROJECT_SOURCE_DIR}/cmake/WindowsRuntime.cmake
  COMMENT "Copying the DLLs and Qt plugins the programs load beside them" VERBATIM)
add_dependencies(dunmere_windows_runtime dunmere-analyst)

# --- the installer and the portable zip ---------------------------------------------------------
set(windows_stage_parent ${CMAKE_BINARY_DIR}/windows-stage)
set(windows_stage ${windows_stage_parent}/dunmere-analyst-${PROJECT_VERSION})
set(windows_setup ${CMAKE_BINARY_DIR}/dunmere-analyst-${PROJECT_VERSION}-setup.exe)
set(windows_zip ${CMAKE_BINARY_DIR}/dunmere-analyst-${PROJECT_VERSION}-windows-x64.zip)
set(shipped_programs $<TARGET_FILE:dunmere-analyst>)
foreach(program dunmere-scan dunmere-clean)
  if(TARGET ${program})
    list(APPEND shipped_programs $<TARGET_FILE:${program}>)
  endif()
endforeach()
list(REMOVE_ITEM runtime_plugins platforms/qoffscreen.dll)
string(REPLACE ";" "|" shipped_programs_arg "${shipped_programs}")
string(REPLACE ";" "|" shipped_plugins_arg "${runtime_plugins}")
string(REPLACE ";" "|" stage_search_arg "$<TARGET_FILE_DIR:dunmere-analyst>;${runtime_search}")
find_program(DUNMERE_MAKENSIS makensis)
if(DUNMERE_MAKENSIS)
  set(make_setup COMMAND ${DUNMERE_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${windows_stage}
                 -DICON=${DUNMERE_DATA_BUILD_DIR}/dunmere-analyst.ico
                 -DOUTFILE=${windows_setup} ${PROJECT_SOURCE_DIR}/packaging/windows/dunmere-analyst.nsi)
else()
  set(make_setup COMMAND ${CMAKE_COMMAND} -E echo "makensis was not found: no setup program")
endif()
add_custom_target(windows_installer
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${windows_stage_parent}
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${windows_stage} -DPROGRAMS=${shipped_programs_arg}
          -DDATA=${DUNMERE_DATA_BUILD_DIR} -DSEARCH=${stage_search_arg} -DOBJDUMP=${DUNMERE_OBJDUMP}
          -DPLUGINS_FROM=${qt_plugins_dir} -DPLUGINS=${shipped_plugins_arg}
          -DRUNTIME_SCRIPT=${PROJECT_SOURCE_DIR}/cmake/WindowsRuntime.cmake
          -DSTRIP=${CMAKE_STRIP} -P ${PROJECT_SOURCE_DIR}/cmake/WindowsStage.cmake
  ${make_setup}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${windows_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${windows_stage_parent} ${CMAKE_COMMAND} -E tar cf ${windows_zip}
          --format=zip -- dunmere-analyst-${PROJECT_VERSION}
  COMMENT "Making dunmere-analyst-${PROJECT_VERSION}-setup.exe and the portable zip" VERBATIM)
add_dependencies(windows_installer dunmere_windows_runtime dunmere_data)
foreach(program dunmere-scan dunmere-clean)
  if(TARGET ${program})
    add_dependencies(windows_installer ${program})
  endif()
endforeach()
