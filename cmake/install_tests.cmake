# Tests of the installed files: the build tree installed into a scratch
# DESTDIR (the fixture), then each part of it checked there.
set(install_tests ${CMAKE_SOURCE_DIR}/tests/install)
set(install_root ${CMAKE_BINARY_DIR}/install-test/root)
set(install_prefix /usr/local)
set(programs $<TARGET_FILE:pavo>)
if(PAVO_HAS_CONVERT)
  list(APPEND programs $<TARGET_FILE:pavo-convert>)
endif()

add_test(NAME InstallTree
         COMMAND ${install_tests}/install_tree.sh ${CMAKE_BINARY_DIR} ${install_root} ${install_prefix})
set_tests_properties(InstallTree PROPERTIES FIXTURES_SETUP installed)

set(modules ${CMAKE_INSTALL_LIBDIR}/pavo/pavo-terminal.so)
if(TARGET pavo-window)
  list(APPEND modules ${CMAKE_INSTALL_LIBDIR}/pavo/pavo-window.so)
endif()
add_test(NAME InstallLayout
         COMMAND ${install_tests}/install_layout.sh ${install_root} ${install_prefix}
                 ${PROJECT_VERSION} ${PAVO_HAS_CONVERT} ${modules})
add_test(NAME InstallDesktopEntry
         COMMAND ${install_tests}/desktop_entry.sh ${install_root} ${install_prefix})
add_test(NAME InstallMimeTypes COMMAND ${install_tests}/mime_types.sh ${install_root}
                                       ${install_prefix} ${install_tests}/shared-mime-info.rng)
add_test(NAME InstallManPages
         COMMAND ${install_tests}/man_pages.sh ${install_root} ${install_prefix}
                 ${CMAKE_SOURCE_DIR}/man ${programs})
add_test(NAME InstallCompletion
         COMMAND ${install_tests}/completion.sh ${install_root} ${install_prefix} ${programs})
set(installed_tests InstallLayout InstallDesktopEntry InstallMimeTypes InstallManPages
                    InstallCompletion)
if(PAVO_HAS_CONVERT)
  add_test(NAME InstallThumbnailer
           COMMAND ${install_tests}/thumbnailer.sh ${install_root} ${install_prefix})
  # The thumbnail services themselves: tumbler over a private D-Bus session,
  # GNOME's factory with its sandbox. Skipped (77) where the machine cannot
  # run them.
  add_test(NAME InstallThumbnailerUnderTumbler
           COMMAND ${install_tests}/tumbler.sh ${install_root} ${install_prefix})
  add_test(NAME InstallThumbnailerUnderGnome
           COMMAND ${install_tests}/gnome_thumbnailer.sh ${install_root} ${install_prefix})
  set_tests_properties(InstallThumbnailerUnderTumbler InstallThumbnailerUnderGnome
                       PROPERTIES SKIP_RETURN_CODE 77)
  list(APPEND installed_tests InstallThumbnailer InstallThumbnailerUnderTumbler
       InstallThumbnailerUnderGnome)
endif()
set_tests_properties(${installed_tests} PROPERTIES FIXTURES_REQUIRED installed)

# make install under two prefixes and a DESTDIR, make uninstall of one.
add_test(NAME InstallAndUninstallByPlace
         COMMAND ${install_tests}/uninstall.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
