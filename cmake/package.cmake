# The Debian package (make package): everything cmake/install.cmake installs,
# under /usr, with the shared-library dependencies computed by dpkg-shlibdeps,
# and Built-Using for the Unifont glyphs compiled into pavo.
set(PAVO_MAINTAINER "pavo developers <pavo@example.org>"
    CACHE STRING "The Debian package's maintainer, as Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PAVO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for 16-colour PC-9801 CEL pictures and KCF palettes")
set(CPACK_PACKAGE_DESCRIPTION
    "pavo shows CEL pictures coloured by KCF palette files as they were shown on\n"
    "the PC-9801's 640 x 400 graphics screen under MS-DOS, on an emulated model of\n"
    "the machine's display memory, palette, text console and DOS services. It\n"
    "runs in a window, in the terminal itself (kitty or iTerm2 images, sixel or\n"
    "coloured symbols), or headless with scripted keys and PNG screenshots.\n"
    "\n"
    "The package includes the manual pages, a desktop entry that opens CEL files,\n"
    "their file types and bash completions.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
if(TARGET pavo-convert)
  string(APPEND CPACK_PACKAGE_DESCRIPTION
         "\n\npavo-convert converts CEL pictures to PNG files and back, and makes\n"
         "the thumbnails that file managers show for CEL files.")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The window has its title bar from libdecor's plugin under Wayland
# compositors that leave it to the program; the title shows pavo's state.
if(TARGET pavo-window)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libdecor-0-plugin-1-cairo)
endif()
# The version of Debian's unifont package whose glyphs the build compiled in,
# and the fields CPack has no variables for, added by package_fields.cmake.
execute_process(COMMAND dpkg-query --show "--showformat=\${source:Package} (= \${source:Version})"
                        unifont
                OUTPUT_VARIABLE unifont_source RESULT_VARIABLE status ERROR_QUIET)
set(CPACK_PAVO_CONTROL_FIELDS "Multi-Arch: foreign\n")
if(status EQUAL 0 AND unifont_source)
  string(APPEND CPACK_PAVO_CONTROL_FIELDS "Built-Using: ${unifont_source}\n")
else()
  message(WARNING "Debian's unifont package is not installed: the package has no Built-Using")
endif()
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_fields.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
