# Run by CPack on its staging folder before it packs: strips the debug information from the
# static libraries, as dh_strip does (CPack strips only the programs and shared libraries, and
# moves their debug information to the -dbgsym packages). -D keeps the archive reproducible.
find_program(ZOR_STRIP NAMES strip REQUIRED)
file(GLOB_RECURSE archives "${CPACK_TEMPORARY_DIRECTORY}/*.a")
foreach(archive IN LISTS archives)
  execute_process(COMMAND ${ZOR_STRIP} --strip-debug --enable-deterministic-archives
    --remove-section=.comment --remove-section=.note ${archive} RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "strip failed on ${archive}")
  endif()
endforeach()
