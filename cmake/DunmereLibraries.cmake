# The deliverable libraries (TarnwellCom, Lattamer, Quillet) as shared libraries with a version and
# SONAME that export only what their headers mark with the library's export macro, and install with
# their headers and a CMake package, so a program outside this repo can find_package them.
#
# dunmere_add_shared_library(NAME target OUTPUT_NAME name BASE_NAME MACRO EXPORT_HEADER dir/x.h
#                            SOURCES ... [OBJECTS objects_target ...])
# makes two targets:
#   <target>_objects  the compiled sources (position independent, hidden by default), which the
#                     tests link directly, so they also reach what the library does not export;
#   <target>          the shared library from those objects (plus the OBJECTS libraries' objects),
#                     which the programs link.
# Link dependencies are given to both with dunmere_link_shared_library. EXPORT_HEADER is generated
# into <build>/include and installed with the headers; it defines <BASE_NAME>_EXPORT.
include(GNUInstallDirs)
include(GenerateExportHeader)
include(CMakePackageConfigHelpers)

set(DUNMERE_INCLUDE_INSTALL_DIR ${CMAKE_INSTALL_INCLUDEDIR}/dunmere-analyst)
set(DUNMERE_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

# Programs installed beside their libraries find them without an RPATH under the system's library
# folders (/usr), and by a path relative to themselves under any other prefix.
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" dunmere_system_libdir)
if(dunmere_system_libdir EQUAL -1)
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

function(dunmere_add_shared_library)
  cmake_parse_arguments(L "" "NAME;OUTPUT_NAME;BASE_NAME;EXPORT_HEADER" "SOURCES;OBJECTS" ${ARGN})
  add_library(${L_NAME}_objects OBJECT ${L_SOURCES})
  set_target_properties(${L_NAME}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The objects are the library's own: its export macro marks definitions, not imports.
  target_compile_definitions(${L_NAME}_objects PRIVATE ${L_NAME}_EXPORTS)
  # What links the objects themselves (the tests) takes the library's interface from them, not
  # from the DLL: on Windows nothing of it is imported.
  if(WIN32)
    target_compile_definitions(${L_NAME}_objects INTERFACE ${L_BASE_NAME}_STATIC_DEFINE)
  endif()
  target_include_directories(${L_NAME}_objects PUBLIC ${PROJECT_SOURCE_DIR}
                             ${DUNMERE_GENERATED_INCLUDE_DIR})

  set(objects $<TARGET_OBJECTS:${L_NAME}_objects>)
  foreach(extra ${L_OBJECTS})
    list(APPEND objects $<TARGET_OBJECTS:${extra}>)
  endforeach()
  add_library(${L_NAME} SHARED ${objects})
  set_target_properties(${L_NAME} PROPERTIES OUTPUT_NAME ${L_OUTPUT_NAME}
                        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(${L_NAME} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<BUILD_INTERFACE:${DUNMERE_GENERATED_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${DUNMERE_INCLUDE_INSTALL_DIR}>)
  generate_export_header(${L_NAME} BASE_NAME ${L_BASE_NAME}
                         EXPORT_FILE_NAME ${DUNMERE_GENERATED_INCLUDE_DIR}/${L_EXPORT_HEADER})
  get_filename_component(folder ${L_EXPORT_HEADER} DIRECTORY)
  install(FILES ${DUNMERE_GENERATED_INCLUDE_DIR}/${L_EXPORT_HEADER}
          DESTINATION ${DUNMERE_INCLUDE_INSTALL_DIR}/${folder})
endfunction()

# dunmere_link_shared_library(target [PUBLIC ...] [PRIVATE ...]): the same dependencies for the
# library and for its objects (which the tests link).
function(dunmere_link_shared_library target)
  target_link_libraries(${target}_objects ${ARGN})
  target_link_libraries(${target} ${ARGN})
endfunction()

# dunmere_install_headers(folder ... [EXCLUDE name ...]): the headers of these source folders (not
# their tests), under include/dunmere-analyst/ with the same relative paths the sources include them
# by; EXCLUDE names headers (file names) that only the library's own sources include.
function(dunmere_install_headers)
  cmake_parse_arguments(H "" "" "EXCLUDE" ${ARGN})
  foreach(folder ${H_UNPARSED_ARGUMENTS})
    file(GLOB headers ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(name ${H_EXCLUDE})
      list(FILTER headers EXCLUDE REGEX "/${name}$")
    endforeach()
    install(FILES ${headers} DESTINATION ${DUNMERE_INCLUDE_INSTALL_DIR}/${folder})
  endforeach()
endfunction()

# dunmere_install_package(PACKAGE Name TARGETS ... [DEPENDENCIES "find_dependency(...)" ...])
# Installs the libraries with the export set <Name>Targets (namespace <Name>::) and the package
# files <Name>Config.cmake and <Name>ConfigVersion.cmake under lib/cmake/<Name>.
function(dunmere_install_package)
  cmake_parse_arguments(P "" "PACKAGE" "TARGETS;DEPENDENCIES" ${ARGN})
  install(TARGETS ${P_TARGETS} EXPORT ${P_PACKAGE}Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(destination ${CMAKE_INSTALL_LIBDIR}/cmake/${P_PACKAGE})
  install(EXPORT ${P_PACKAGE}Targets NAMESPACE ${P_PACKAGE}:: DESTINATION ${destination})
  string(JOIN "\n" DUNMERE_PACKAGE_DEPENDENCIES ${P_DEPENDENCIES})
  set(DUNMERE_PACKAGE_NAME ${P_PACKAGE})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${PROJECT_BINARY_DIR}/packages/${P_PACKAGE}Config.cmake INSTALL_DESTINATION ${destination})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/packages/${P_PACKAGE}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/packages/${P_PACKAGE}Config.cmake
          ${PROJECT_BINARY_DIR}/packages/${P_PACKAGE}ConfigVersion.cmake DESTINATION ${destination})
endfunction()
