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

foreach(folder common platform planar cel palette viewer screen web)
  add_subdirectory(${PROJECT_SOURCE_DIR}/src/${folder} ${CMAKE_BINARY_DIR}/src/${folder})
endforeach()
