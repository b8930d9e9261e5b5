# Run by CPack on the packages it made, before it copies them out. It mends what CPack leaves
# short of Debian's rules:
# - a -dbgsym package gets the documents of the package it belongs to (its folder in
#   /usr/share/doc is a link to that package's), and an md5sums file with its files' paths
#   (CPack writes the paths of its staging folder);
# - the shared library's package loses the postinst and postrm that CPack writes to call
#   ldconfig: its ldconfig trigger does that, once per dpkg run.
# Each such package is unpacked and packed again with dpkg-deb.
find_program(ZOR_DPKG_DEB dpkg-deb REQUIRED)

function(zor_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed: ${output}")
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  set(tree "${package}.tree")
  if(name MATCHES "^([^_]+)-dbgsym_.*\\.ddeb$")
    set(owner ${CMAKE_MATCH_1})
    file(REMOVE_RECURSE "${tree}")
    zor_run(${ZOR_DPKG_DEB} --raw-extract "${package}" "${tree}")
    # As dh_strip makes them: the folder is a link to that of the package it depends on.
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK ${owner} "${tree}/usr/share/doc/${owner}-dbgsym" SYMBOLIC)
  elseif(name MATCHES "^libvelloro[0-9]+_.*\\.deb$")
    file(REMOVE_RECURSE "${tree}")
    zor_run(${ZOR_DPKG_DEB} --raw-extract "${package}" "${tree}")
    foreach(script postinst postrm)
      file(READ "${tree}/DEBIAN/${script}" text)
      if(NOT text MATCHES "^#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n\tldconfig\nfi\n$")
        message(FATAL_ERROR "${name}: its ${script} does more than call ldconfig:\n${text}")
      endif()
      file(REMOVE "${tree}/DEBIAN/${script}")
    endforeach()
  else()
    continue()
  endif()
  # The md5sums of every file but the control files, by their paths in the package.
  file(GLOB_RECURSE files RELATIVE "${tree}" LIST_DIRECTORIES false "${tree}/*")
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${tree}/${file}")
      file(MD5 "${tree}/${file}" sum)
      string(APPEND sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  # xz at its fastest level: a -dbgsym package is large, and packs in seconds so.
  zor_run(${ZOR_DPKG_DEB} --root-owner-group -Zxz -z1 --build "${tree}" "${package}")
  file(REMOVE_RECURSE "${tree}")
endforeach()
