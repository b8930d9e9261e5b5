# Fails when PROGRAM needs a display or sound library: the devserver and velloro-cli link only
# the client's core and the runtime pieces without SDL.
execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
foreach(library ${needed})
  if(library MATCHES "SDL|epoxy|libGL|libX11")
    message(FATAL_ERROR "${PROGRAM} needs ${library}")
  endif()
endforeach()
message(STATUS "${PROGRAM}: ${needed}")
