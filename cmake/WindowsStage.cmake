# Lays out the Windows installation in one folder, as the setup program installs it and the portable
# zip holds it: the programs, every DLL they load that Windows lacks, Qt's plugins, and the shipped
# files (pictures, help collection) beside DunmereAnalyst.exe. Script mode:
#
#   cmake -DSTAGE=<folder> -DPROGRAMS=<exe|...> -DDATA=<data folder of the build> -DSEARCH=<folder|...>
#         -DOBJDUMP=<objdump> -DPLUGINS_FROM=<Qt plugins> -DPLUGINS=<glob|...>
#         -DRUNTIME_SCRIPT=<WindowsRuntime.cmake> [-DSTRIP=<strip>] -P WindowsStage.cmake
#
# It also writes <STAGE>/../files.nsh, the uninstaller's list of exactly the files and folders
# installed, so that uninstalling removes those and nothing the user put beside them.
cmake_minimum_required(VERSION 3.25)
foreach(var STAGE PROGRAMS DATA RUNTIME_SCRIPT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "WindowsStage.cmake needs -D${var}=...")
  endif()
endforeach()
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
file(MAKE_DIRECTORY ${STAGE})

set(roots)
foreach(program IN LISTS PROGRAMS)
  file(COPY ${program} DESTINATION ${STAGE})
  get_filename_component(name ${program} NAME)
  list(APPEND roots ${STAGE}/${name})
endforeach()
# The shipped files, flat beside the program (where the data lookup finds them when there is no
# share folder above it).
file(GLOB data_files LIST_DIRECTORIES false ${DATA}/*)
foreach(file IN LISTS data_files)
  file(COPY ${file} DESTINATION ${STAGE})
endforeach()

string(REPLACE ";" "|" roots_arg "${roots}")
execute_process(COMMAND ${CMAKE_COMMAND} -DDEST=${STAGE} -DROOTS=${roots_arg} -DSEARCH=${SEARCH}
                        -DOBJDUMP=${OBJDUMP} -DPLUGINS_FROM=${PLUGINS_FROM} -DPLUGINS=${PLUGINS}
                        -P ${RUNTIME_SCRIPT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Collecting the DLLs of the installation failed")
endif()

# Debugging information stays in the build folder; what users get is stripped.
if(STRIP)
  file(GLOB_RECURSE binaries ${STAGE}/*.exe ${STAGE}/*.dll)
  foreach(binary IN LISTS binaries)
    execute_process(COMMAND ${STRIP} --strip-unneeded ${binary} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${STRIP} ${binary} failed")
    endif()
  endforeach()
endif()

# The uninstaller's list: every file, then the folders deepest first (RMDir removes only an empty
# folder, so one the user filled stays).
file(GLOB_RECURSE installed RELATIVE ${STAGE} ${STAGE}/*)
list(SORT installed)
set(nsh "; What the setup program installs; written by WindowsStage.cmake.\n")
set(folders)
foreach(file IN LISTS installed)
  string(REPLACE "/" "\\" windows_name "${file}")
  string(APPEND nsh "Delete \"$INSTDIR\\${windows_name}\"\n")
  get_filename_component(folder ${file} DIRECTORY)
  while(folder AND NOT folder IN_LIST folders)
    list(APPEND folders ${folder})
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
endforeach()
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows_name "${folder}")
  string(APPEND nsh "RMDir \"$INSTDIR\\${windows_name}\"\n")
endforeach()
get_filename_component(stage_parent ${STAGE} DIRECTORY)
file(WRITE ${stage_parent}/files.nsh "${nsh}")
list(LENGTH installed count)
message(STATUS "Windows installation laid out in ${STAGE}: ${count} files")
