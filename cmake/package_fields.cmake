# Run by CPack after it made the .deb (CPACK_POST_BUILD_SCRIPTS): adds the
# control fields it has no variables for, CPACK_PAVO_CONTROL_FIELDS ("Name:
# value" lines), before the description, and packs the package again with
# dpkg-deb, which takes its times from SOURCE_DATE_EPOCH and sorts the files,
# so that the same build gives the same bytes.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}")
  endif()
  file(READ ${tree}/DEBIAN/control control)
  string(FIND "${control}" "\nDescription:" description)
  if(description LESS 0)
    message(FATAL_ERROR "${deb} has no Description field")
  endif()
  string(SUBSTRING "${control}" 0 ${description} fields)
  math(EXPR description "${description} + 1")
  string(SUBSTRING "${control}" ${description} -1 rest)
  file(WRITE ${tree}/DEBIAN/control "${fields}\n${CPACK_PAVO_CONTROL_FIELDS}${rest}")
  file(REMOVE ${deb})
  execute_process(COMMAND dpkg-deb --root-owner-group --threads-max=1 -Zxz --build ${tree} ${deb}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  file(REMOVE_RECURSE ${tree})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot pack ${deb}")
  endif()
endforeach()
