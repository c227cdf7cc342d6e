# The build of the page, configured with emcmake (included by the top-level
# CMakeLists.txt): the folders the page shares with the native program, and
# src/web. No tests are built here; the page's tests run in the native build.
set(PAVO_TESTS OFF)
include(${PROJECT_SOURCE_DIR}/cmake/PavoFolders.cmake)

# The glyph table's maker runs here, on this machine, so it is built for it
# (with the text codec of src/common that it uses) when the build is
# configured, and again when its sources change.
find_program(PAVO_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
file(GLOB host_common_sources ${PROJECT_SOURCE_DIR}/src/common/*.cpp)
list(FILTER host_common_sources EXCLUDE REGEX "_test\\.cpp$")
set(host_make_glyphs_sources ${PROJECT_SOURCE_DIR}/tools/make_glyphs.cpp ${host_common_sources})
set(host_make_glyphs ${CMAKE_BINARY_DIR}/host/make_glyphs)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host)
execute_process(
  COMMAND ${PAVO_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR}/src ${host_make_glyphs_sources}
          -o ${host_make_glyphs}
  RESULT_VARIABLE host_build_result)
if(NOT host_build_result EQUAL 0)
  message(FATAL_ERROR "make_glyphs could not be built for this machine with ${PAVO_HOST_CXX}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${host_make_glyphs_sources})
add_executable(make_glyphs IMPORTED GLOBAL)
set_target_properties(make_glyphs PROPERTIES IMPORTED_LOCATION ${host_make_glyphs})

# zlib and libpng for the page's PNG writer: Debian's sources of the libraries
# the native program links (tools/fetch-web-sources.sh, which make web runs),
# compiled here to WebAssembly, so that the page's screenshot is the same file,
# byte for byte, as --screenshot writes. They take the names of the native
# build's targets.
set(PAVO_WEB_SOURCES ${CMAKE_BINARY_DIR}/debian-sources CACHE PATH
    "Debian's zlib and libpng sources, from tools/fetch-web-sources.sh")
if(NOT EXISTS ${PAVO_WEB_SOURCES}/zlib/deflate.c OR NOT EXISTS ${PAVO_WEB_SOURCES}/libpng/pngwrite.c)
  message(FATAL_ERROR "no zlib and libpng sources in ${PAVO_WEB_SOURCES}: "
                      "run tools/fetch-web-sources.sh ${PAVO_WEB_SOURCES} (make web does)")
endif()
enable_language(C)
set(zlib_dir ${PAVO_WEB_SOURCES}/zlib)
add_library(web_zlib STATIC
  ${zlib_dir}/adler32.c ${zlib_dir}/compress.c ${zlib_dir}/crc32.c ${zlib_dir}/deflate.c
  ${zlib_dir}/infback.c ${zlib_dir}/inffast.c ${zlib_dir}/inflate.c ${zlib_dir}/inftrees.c
  ${zlib_dir}/trees.c ${zlib_dir}/uncompr.c ${zlib_dir}/zutil.c)
target_include_directories(web_zlib SYSTEM PUBLIC ${zlib_dir})
target_compile_options(web_zlib PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS web_zlib)
set(png_dir ${PAVO_WEB_SOURCES}/libpng)
set(png_config ${CMAKE_BINARY_DIR}/libpng-config)
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${png_config}/pnglibconf.h COPYONLY)
set(png_sources)
foreach(part png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset
             pngtrans pngwio pngwrite pngwtran pngwutil)
  list(APPEND png_sources ${png_dir}/${part}.c)
endforeach()
add_library(web_png STATIC ${png_sources})
target_include_directories(web_png SYSTEM PUBLIC ${png_dir} ${png_config})
target_compile_options(web_png PRIVATE -w)
target_link_libraries(web_png PUBLIC web_zlib)
add_library(PkgConfig::PNG ALIAS web_png)

foreach(folder common platform planar cel palette viewer screen web)
  add_subdirectory(${PROJECT_SOURCE_DIR}/src/${folder} ${CMAKE_BINARY_DIR}/src/${folder})
endforeach()
