# Small helpers so every component declares its tests, fuzzers and benchmarks the same way.

# gtest_discover_tests hands a list-valued ENVIRONMENT to ctest with its separators lost, so ctest
# would keep only the first variable. The discovered tests get their environment from a second
# file that ctest reads after the discovered list instead.
function(dunmere_test_environment target)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${file} "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${ARGN}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# dunmere_posix_only_test(name reason): the test executable `name` is about POSIX only (ext4 loop
# images, statx, /proc, mounts, an ordinary user's permissions, the failure injection of the POSIX
# calls): a Windows build leaves it out, and its configuration says which and why.
function(dunmere_posix_only_test name reason)
  set_property(GLOBAL APPEND PROPERTY DUNMERE_POSIX_ONLY_TESTS ${name})
  set_property(GLOBAL PROPERTY DUNMERE_POSIX_ONLY_REASON_${name} "${reason}")
endfunction()

# dunmere_windows_left_out_cases(name reason case ...): cases of the test executable `name` that a
# Windows build does not register (gtest patterns, "Suite.Case" or "Suite.*"), with the reason
# its configuration says: cases whose in-memory trees and expected cells are written with POSIX
# paths ("/data/docs"), which the engine joins with "\" on Windows, until they are written with
# the native path rules; and the few that fail there for a reason of their own (the reason names it).
function(dunmere_windows_left_out_cases name reason)
  string(JOIN ":" cases ${ARGN})
  set_property(GLOBAL APPEND_STRING PROPERTY DUNMERE_WINDOWS_LEFT_OUT_${name} ":${cases}")
  set_property(GLOBAL APPEND PROPERTY DUNMERE_WINDOWS_LEFT_OUT_REASONS_${name} "${reason}")
endfunction()

# dunmere_add_test(NAME name SOURCES ... LIBS ... [ENV VAR=value ...])
# One GoogleTest executable, its cases registered with ctest one by one.
function(dunmere_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT DUNMERE_TESTS)
    return()
  endif()
  if(WIN32)
    get_property(posix_only GLOBAL PROPERTY DUNMERE_POSIX_ONLY_TESTS)
    if(T_NAME IN_LIST posix_only)
      get_property(reason GLOBAL PROPERTY DUNMERE_POSIX_ONLY_REASON_${T_NAME})
      message(STATUS "Left out on Windows: ${T_NAME} (${reason})")
      return()
    endif()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  # The shared test support (platform/tests/support) comes first: its references to the platform
  # are resolved by what the test links after it.
  target_link_libraries(${T_NAME} PRIVATE dunmere_test_support ${T_LIBS} GTest::gtest GTest::gmock
                                          GTest::gtest_main)
  set(filter "")
  if(WIN32)
    get_property(left_out GLOBAL PROPERTY DUNMERE_WINDOWS_LEFT_OUT_${T_NAME})
    if(left_out)
      get_property(reasons GLOBAL PROPERTY DUNMERE_WINDOWS_LEFT_OUT_REASONS_${T_NAME})
      string(SUBSTRING "${left_out}" 1 -1 left_out)
      message(STATUS "Left out on Windows: ${left_out} (${reasons})")
      set(filter TEST_FILTER "-${left_out}")
    endif()
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 ${filter}
                       PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC;DUNMERE_MACHINE_REGISTRY_DIR=;${T_ENV}")
  dunmere_test_environment(${T_NAME} "LC_ALL=C.UTF-8;TZ=UTC;DUNMERE_MACHINE_REGISTRY_DIR=;${T_ENV}")
endfunction()

# dunmere_add_gui_test(NAME name SOURCES ... LIBS ... [ENV VAR=value ...])
# A GoogleTest executable for Qt Widgets code: its main creates the QApplication first, on Qt's
# offscreen platform unless QT_QPA_PLATFORM says otherwise, and the shipped files are looked up in
# the build tree's data folder.
function(dunmere_add_gui_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT DUNMERE_TESTS)
    return()
  endif()
  # The window tests stand on POSIX fixtures (the file-backed settings store, mkdtemp, setenv,
  # child processes, browser profiles under $HOME): on Windows they are not built until those have
  # a Windows side (DUNMERE_WINDOWS_GUI_TESTS=ON builds them anyway).
  if(WIN32 AND NOT DUNMERE_WINDOWS_GUI_TESTS)
    return()
  endif()
  if(NOT TARGET dunmere_gui_test_main)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    add_library(dunmere_gui_test_main STATIC ${PROJECT_SOURCE_DIR}/cmake/GuiTestMain.cpp)
    target_link_libraries(dunmere_gui_test_main PUBLIC Qt6::Widgets GTest::gtest)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  # The shared test support first, as for dunmere_add_test.
  target_link_libraries(${T_NAME} PRIVATE dunmere_test_support ${T_LIBS} dunmere_gui_test_main
                                          GTest::gtest GTest::gmock)
  if(TARGET dunmere_data)
    add_dependencies(${T_NAME} dunmere_data)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
    "LC_ALL=C.UTF-8;TZ=UTC;DUNMERE_MACHINE_REGISTRY_DIR=;QT_QPA_PLATFORM=offscreen;DUNMERE_DATA_DIR=${CMAKE_BINARY_DIR}/share/dunmere-analyst;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data;${T_ENV}")
  dunmere_test_environment(${T_NAME}
    "LC_ALL=C.UTF-8;TZ=UTC;DUNMERE_MACHINE_REGISTRY_DIR=;QT_QPA_PLATFORM=offscreen;DUNMERE_DATA_DIR=${CMAKE_BINARY_DIR}/share/dunmere-analyst;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data;${T_ENV}")
endfunction()

# dunmere_add_fuzzer(NAME name CORPUS seed_folder SOURCES ... LIBS ...)
# A libFuzzer target; only built in the fuzz build (DUNMERE_FUZZ=ON, clang). The binary lands in
# <build>/fuzzers/ beside a file <name>.corpus naming its seed folder, which scripts/fuzz reads.
function(dunmere_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT DUNMERE_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers/${F_NAME}.corpus "${F_CORPUS}")
endfunction()

# dunmere_add_benchmark(NAME name SOURCES ... LIBS ...)
function(dunmere_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT DUNMERE_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
