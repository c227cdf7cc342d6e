# Each source folder is a library of its own. A folder names the folders it
# uses; the test programs beside its code link that library and nothing above
# it, so a call into a folder that may not be used does not link.

# pavo_folder_library(NAME [PUBLIC lib...] [PRIVATE lib...] [SOURCES extra...]
#                     [EXCLUDE file...])
# The library pavo_NAME from the folder's *.cpp files (tests, main.cpp and the
# EXCLUDE files left out) and the SOURCES.
function(pavo_folder_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;SOURCES;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|/main)\\.cpp$")
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_library(pavo_${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(pavo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(pavo_${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# pavo_folder_tests(NAME [LIBS lib...] [SOURCES extra...])
# The test program pavo_NAME_tests from the folder's *_test.cpp files.
function(pavo_folder_tests name)
  if(NOT PAVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(pavo_${name}_tests ${tests} ${ARG_SOURCES})
  target_include_directories(pavo_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests
                                                       ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(pavo_${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock
                                                   GTest::gtest_main)
  target_compile_definitions(pavo_${name}_tests PRIVATE ${PAVO_TEST_DEFINITIONS})
  gtest_discover_tests(pavo_${name}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()
