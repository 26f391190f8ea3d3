# Cross-building for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix: GCC with
# POSIX threads, so std::thread and std::mutex work) and running the built programs under Wine.
#
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/toolchain-mingw64.cmake \
#         -DDUNMERE_DEPS_PREFIX=<folder with zstd, SQLite and GoogleTest built for MinGW>
#
# scripts/build-windows builds those libraries and configures a build with this file. The programs
# link libgcc, libstdc++ and winpthread statically, so nothing needs copying beside them but the
# project's own DLLs. ctest and the test discovery run every program through cmake/wine-run, which
# keeps its Wine prefix inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DUNMERE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DUNMERE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUNMERE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DUNMERE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${DUNMERE_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${DUNMERE_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

# No runtime DLL of the compiler to ship: libgcc, libstdc++ and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")

# The libraries built for MinGW (scripts/build-windows puts them in one prefix). Only that prefix
# and the compiler's own folder are searched for libraries, headers and packages: the host's
# (/usr/lib/x86_64-linux-gnu, its libzstd.pc) are for another system.
set(DUNMERE_DEPS_PREFIX "" CACHE PATH "Prefix of the libraries built for MinGW-w64")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DUNMERE_DEPS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${DUNMERE_MINGW_TRIPLET})
if(DUNMERE_DEPS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${DUNMERE_DEPS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only the prefix's .pc files (an empty folder list when there is no prefix).
if(DUNMERE_DEPS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${DUNMERE_DEPS_PREFIX}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/nonexistent")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs built here run under Wine, with a prefix of the build's own (cmake/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine-prefix)
