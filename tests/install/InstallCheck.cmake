# `cmake --install` into a fresh prefix lays the sample installation and the program,
# and nothing of the repository's own housekeeping.
set(prefix ${BUILD_DIR}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
file(GLOB_RECURSE shipped RELATIVE ${SOURCE_DIR}/installation ${SOURCE_DIR}/installation/*)

foreach(f ${installed})
  get_filename_component(name ${f} NAME)
  if(name STREQUAL ".gitattributes")
    message(FATAL_ERROR "installed the repository's ${f}")
  endif()
endforeach()
foreach(f ${shipped})
  get_filename_component(name ${f} NAME)
  if(NOT name STREQUAL ".gitattributes" AND NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(NOT EXISTS ${prefix}/drive_c/BK-Tools/KV-Win/KV-Win)
  message(FATAL_ERROR "the program is not installed")
endif()
# The launchers map the program's short paths with it.
if(NOT EXISTS ${prefix}/drive_c/BK-Tools/KV-Win/kvpath)
  message(FATAL_ERROR "kvpath is not installed beside the launchers")
endif()
# The program starts the language server from its own folder, beside kvrun.
if(NOT EXISTS ${prefix}/drive_c/BK-Tools/KV-Win/kvls)
  message(FATAL_ERROR "kvls is not installed beside the program")
endif()
file(REMOVE_RECURSE ${prefix})
