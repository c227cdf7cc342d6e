# Makes a manual page from its scdoc source, written under a temporary name
# and renamed. The installed places named in the page (@PAVO_SHARE_DIR@,
# @PAVO_DATA_DIR@, @PAVO_MODULE_DIR@) are those PATHS sets; lines that begin with @PAVO_WINDOW@
# are kept only when the window is built. scdoc dates the page by
# SOURCE_DATE_EPOCH when it is set.
#   cmake -DSCDOC=... -DSOURCE=x.1.scd -DPAGE=x.1 -DPATHS=paths.cmake -P scdoc.cmake
cmake_minimum_required(VERSION 3.25)
include(${PATHS})
file(READ ${SOURCE} text)
string(REPLACE "@PAVO_SHARE_DIR@" "${PAVO_SHARE_DIR}" text "${text}")
string(REPLACE "@PAVO_DATA_DIR@" "${PAVO_DATA_DIR}" text "${text}")
string(REPLACE "@PAVO_MODULE_DIR@" "${PAVO_MODULE_DIR}" text "${text}")
if(PAVO_WINDOW_BUILT)
  string(REPLACE "@PAVO_WINDOW@" "" text "${text}")
else()
  string(REGEX REPLACE "@PAVO_WINDOW@[^\n]*\n" "" text "${text}")
endif()
file(WRITE ${PAGE}.scd "${text}")
execute_process(COMMAND ${SCDOC} INPUT_FILE ${PAGE}.scd OUTPUT_FILE ${PAGE}.tmp RESULT_VARIABLE status)
file(REMOVE ${PAGE}.scd)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE}.tmp)
  message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
file(RENAME ${PAGE}.tmp ${PAGE})
