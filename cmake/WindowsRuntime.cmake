# Puts beside Windows programs every DLL they load that Windows itself does not have, and Qt's
# plugins, as Qt's deployment tool would (it does not run in a cross build). Script mode:
#
#   cmake -DDEST=<folder> -DROOTS=<exe;dll;...> -DSEARCH=<folder;...> -DOBJDUMP=<objdump>
#         [-DPLUGINS_FROM=<Qt plugins folder> -DPLUGINS=<platforms/qwindows.dll;styles/*.dll;...>]
#         -P WindowsRuntime.cmake
#
# The plugins named (globs relative to PLUGINS_FROM) are copied into DEST/<their folder>. Then,
# from ROOTS and those plugins, the DLLs each imports (`objdump -p`, "DLL Name:") are looked up in
# SEARCH, copied into DEST when newer, and their imports followed in turn. A DLL found in no SEARCH
# folder is Windows's own (KERNEL32.dll, USER32.dll ...) and stays where Windows keeps it.
cmake_minimum_required(VERSION 3.25)
foreach(var DEST ROOTS SEARCH OBJDUMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "WindowsRuntime.cmake needs -D${var}=...")
  endif()
endforeach()
# Lists may come joined by "|", which a build tool's command line keeps in one piece.
foreach(var ROOTS SEARCH PLUGINS)
  string(REPLACE "|" ";" ${var} "${${var}}")
endforeach()
file(MAKE_DIRECTORY ${DEST})

set(queue ${ROOTS})
foreach(pattern IN LISTS PLUGINS)
  file(GLOB found LIST_DIRECTORIES false "${PLUGINS_FROM}/${pattern}")
  if(NOT found)
    message(FATAL_ERROR "No Qt plugin ${pattern} in ${PLUGINS_FROM}")
  endif()
  foreach(plugin IN LISTS found)
    file(RELATIVE_PATH relative ${PLUGINS_FROM} ${plugin})
    get_filename_component(folder ${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${DEST}/${folder})
    file(COPY ${plugin} DESTINATION ${DEST}/${folder})
    list(APPEND queue ${plugin})
  endforeach()
endforeach()

set(seen)
set(copied 0)
while(queue)
  list(POP_FRONT queue file)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status
                  ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" key)
    if(key IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${key})
    set(source "")
    # The folder itself first: the project's own DLLs are there already, their imports followed.
    foreach(folder ${DEST} ${SEARCH})
      if(EXISTS ${folder}/${name})
        set(source ${folder}/${name})
        break()
      endif()
    endforeach()
    if(NOT source)
      continue()  # Windows's own
    endif()
    if(NOT source STREQUAL "${DEST}/${name}" AND
       (NOT EXISTS ${DEST}/${name} OR ${source} IS_NEWER_THAN ${DEST}/${name}))
      file(COPY ${source} DESTINATION ${DEST})
      math(EXPR copied "${copied} + 1")
    endif()
    list(APPEND queue ${source})
  endforeach()
endwhile()
message(STATUS "Windows runtime in ${DEST}: ${copied} DLLs copied")
