# Writes one public header of the installed libvelloro from its source: every include of another
# public header becomes <velloro/NAME>, and the header may include nothing else of the tree (no
# runtime, no generated message, no game) nor Boost, protobuf, SDL or OpenGL.
#   cmake -DSOURCE=src/bridge/Client.h -DOUTPUT=include/velloro/Client.h -DMAP=map -P PublicHeader.cmake
# MAP lists "source path=public name" lines, the source paths as the tree includes them.
file(READ "${SOURCE}" text)
file(STRINGS "${MAP}" entries)
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "=" split)
  string(SUBSTRING "${entry}" 0 ${split} from)
  math(EXPR after "${split} + 1")
  string(SUBSTRING "${entry}" ${after} -1 to)
  string(REPLACE "#include \"${from}\"" "#include <velloro/${to}>" text "${text}")
endforeach()
string(REGEX MATCH "#include \"[^\"]*\"" private "${text}")
if(private)
  message(FATAL_ERROR "${SOURCE}: ${private} is not a public header of libvelloro")
endif()
string(REGEX MATCH "#include <(boost|google|SDL|GL|epoxy|platform|nlohmann)[^>]*>" foreign "${text}")
if(foreign)
  message(FATAL_ERROR "${SOURCE}: a public header of libvelloro may not ${foreign}")
endif()
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
