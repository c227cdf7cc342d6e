# Makes the icons: the sample shown by pavo itself at the top left of a
# headless screen, then cut and scaled by make_icons.
#   cmake -DPAVO=... -DMAKE_ICONS=... -DSAMPLE_DIR=... -DOUTPUT_DIR=... -DSIZES="16;..." -P icons.cmake
set(screen ${OUTPUT_DIR}/sample-screen.png)
file(MAKE_DIRECTORY ${OUTPUT_DIR})
execute_process(
  COMMAND ${PAVO} --display=headless "--keys=ROLLDOWN TAB" --screenshot=${screen}
          -1 ${SAMPLE_DIR}/SAMPLE.CEL ${SAMPLE_DIR}/SAMPLE.KCF
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pavo could not show the sample for the icons (exit status ${status})")
endif()
# The sample's rings without the band of colours below them: a square of
# 208 pixels round the centre of its upper 208 rows.
execute_process(COMMAND ${MAKE_ICONS} ${screen} 56 0 208 ${OUTPUT_DIR}/hicolor ${SIZES}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_icons failed (exit status ${status})")
endif()
