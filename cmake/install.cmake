# What an installed pavo consists of: the programs, their manual pages, the
# desktop entry, the file types, the thumbnailer entry, the icons, the bash
# completions, the sample and the copyright. Included from the top
# CMakeLists.txt after every program target, so that pavo-convert's files are
# installed when, and only when, that target exists.
include(GNUInstallDirs)

set(PAVO_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
set(PAVO_HAS_CONVERT OFF)
if(TARGET pavo-convert)
  set(PAVO_HAS_CONVERT ON)
endif()

# Manual pages from their scdoc sources.
find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)
set(PAVO_MAN_PAGES pavo)
if(PAVO_HAS_CONVERT)
  list(APPEND PAVO_MAN_PAGES pavo-convert)
endif()
set(PAVO_MAN_DIR ${CMAKE_BINARY_DIR}/man)
# The installed places the pages name, and whether the window is built;
# rewritten, and the pages made again, only when they change.
set(PAVO_WINDOW_BUILT OFF)
if(TARGET pavo-window)
  set(PAVO_WINDOW_BUILT ON)
endif()
set(man_paths ${PAVO_MAN_DIR}/paths.cmake)
file(CONFIGURE OUTPUT ${man_paths} CONTENT
     "set(PAVO_SHARE_DIR \"${CMAKE_INSTALL_FULL_DATADIR}\")\n\
set(PAVO_DATA_DIR \"${CMAKE_INSTALL_FULL_DATADIR}/pavo\")\n\
set(PAVO_MODULE_DIR \"${CMAKE_INSTALL_FULL_LIBDIR}/pavo\")\n\
set(PAVO_WINDOW_BUILT ${PAVO_WINDOW_BUILT})\n")
set(man_outputs)
foreach(page ${PAVO_MAN_PAGES})
  set(source ${CMAKE_SOURCE_DIR}/man/${page}.1.scd)
  set(output ${PAVO_MAN_DIR}/${page}.1)
  add_custom_command(
    OUTPUT ${output} ${output}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PAVO_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC} -DSOURCE=${source} -DPAGE=${output}
            -DPATHS=${man_paths} -P ${CMAKE_SOURCE_DIR}/cmake/scdoc.cmake
    COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP} -DINPUT=${output} -DOUTPUT=${output}.gz
            -P ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${source} ${man_paths} ${CMAKE_SOURCE_DIR}/cmake/scdoc.cmake
            ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
    COMMENT "Making the manual page ${page}(1)"
    VERBATIM)
  list(APPEND man_outputs ${output} ${output}.gz)
  install(FILES ${output}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})

# Icons in the hicolor theme's sizes, made from the sample as pavo shows it.
set(PAVO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(PAVO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
add_executable(make_icons tools/make_icons.cpp)
target_link_libraries(make_icons PRIVATE PkgConfig::PNG)
set(icon_outputs)
foreach(size ${PAVO_ICON_SIZES})
  list(APPEND icon_outputs ${PAVO_ICON_DIR}/hicolor/${size}x${size}/apps/pavo.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_outputs}
  COMMAND ${CMAKE_COMMAND} -DPAVO=$<TARGET_FILE:pavo> -DMAKE_ICONS=$<TARGET_FILE:make_icons>
          -DSAMPLE_DIR=${CMAKE_BINARY_DIR}/sample -DOUTPUT_DIR=${PAVO_ICON_DIR}
          "-DSIZES=${PAVO_ICON_SIZES}" -P ${CMAKE_SOURCE_DIR}/cmake/icons.cmake
  DEPENDS pavo make_icons sample ${CMAKE_BINARY_DIR}/sample/SAMPLE.CEL
          ${CMAKE_SOURCE_DIR}/cmake/icons.cmake
  COMMENT "Making the icons from the sample"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${icon_outputs})

# The changelog is installed compressed, as Debian's policy asks.
set(PAVO_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${PAVO_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP} -DINPUT=${CMAKE_SOURCE_DIR}/packaging/changelog
          -DOUTPUT=${PAVO_CHANGELOG} -P ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${PAVO_CHANGELOG})

install(TARGETS pavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PAVO_DATA_DIR}/pavo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PAVO_DATA_DIR}/pavo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(DIRECTORY ${PAVO_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
set(PAVO_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/completions/pavo DESTINATION ${PAVO_COMPLETIONS_DIR})
install(FILES ${CMAKE_BINARY_DIR}/sample/SAMPLE.CEL ${CMAKE_BINARY_DIR}/sample/SAMPLE.KCF
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pavo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${PAVO_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(PAVO_HAS_CONVERT)
  install(TARGETS pavo-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PAVO_DATA_DIR}/pavo.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
  install(FILES ${CMAKE_SOURCE_DIR}/completions/pavo-convert DESTINATION ${PAVO_COMPLETIONS_DIR})
endif()
