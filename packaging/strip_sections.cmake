# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files it is about to put in
# the package, once CPACK_STRIP_FILES has taken their symbols out: takes out
# of each ELF file the sections that only name the compiler and the tools
# that made it (.comment, .note), as Debian strips its own packages.
if(NOT CPACK_ZX81TAPE_STRIP)
  message(STATUS "No strip program was found; the packaged programs keep their .comment and .note")
  return()
endif()
file(GLOB_RECURSE packaged_files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(packaged_file IN LISTS packaged_files)
  if(IS_SYMLINK "${packaged_file}")
    continue()
  endif()
  file(READ "${packaged_file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_ZX81TAPE_STRIP}" --remove-section=.comment --remove-section=.note
                          "${packaged_file}"
                  RESULT_VARIABLE strip_result)
  if(NOT strip_result EQUAL 0)
    message(FATAL_ERROR "${CPACK_ZX81TAPE_STRIP} could not take .comment and .note out of ${packaged_file}")
  endif()
endforeach()
