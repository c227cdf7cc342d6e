# Compresses a file for installing (manual pages, the changelog) as Debian's
# policy asks: the best compression, and no name or time stamp in the header,
# so that the same file always gives the same bytes.
#   cmake -DGZIP=... -DINPUT=file -DOUTPUT=file.gz -P gzip.cmake
execute_process(COMMAND ${GZIP} -9nc ${INPUT} OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "gzip failed on ${INPUT}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
