# One library and one test binary per folder: every NAME.cpp is part of the
# library, every NAME_test.cpp part of the folder's test binary (built only with
# BUILD_TESTING). THREADED is a GoogleTest filter of the folder's tests that start
# threads: they carry the label "threads", which scripts/tsan.sh runs, and their test
# binary is built by the target gp25_threaded_tests. RASTER is a regular expression of
# the test names that check the 3D pictures: they carry the label "raster", which
# scripts/test.sh runs again in a build of plain lanes.
if(BUILD_TESTING)
  add_custom_target(gp25_threaded_tests)
endif()
function(gp25_folder_library target)
  cmake_parse_arguments(ARG "" "THREADED;RASTER" "LINKS;TEST_LINKS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  if(tests AND BUILD_TESTING)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_LINKS} gp_testing GTest::gtest GTest::gtest_main)
    # Tests find their checked-in files (golden images) from the source tree, whatever
    # path the compiler was given for them.
    target_compile_definitions(${target}_tests PRIVATE GP25_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(ARG_THREADED)
      add_dependencies(gp25_threaded_tests ${target}_tests)
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "-${ARG_THREADED}"
        TEST_LIST ${target}_UNLABELED PROPERTIES ENVIRONMENT "GP25_BACKEND=headless")
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "${ARG_THREADED}"
        TEST_LIST ${target}_THREADED PROPERTIES ENVIRONMENT "GP25_BACKEND=headless" LABELS threads)
    else()
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
        TEST_LIST ${target}_UNLABELED PROPERTIES ENVIRONMENT "GP25_BACKEND=headless")
    endif()
    # The tests whose names match RASTER (a regular expression) check the 3D device's
    # pictures against its plain rules and the golden images: they carry the label
    # raster as well, once the tests are found.
    if(ARG_RASTER)
      set(labels ${CMAKE_CURRENT_BINARY_DIR}/${target}_raster_labels.cmake)
      file(WRITE ${labels}
        "set(raster [==[${ARG_RASTER}]==])\n"
        "foreach(t IN LISTS ${target}_UNLABELED)\n"
        "  if(t MATCHES \"\${raster}\")\n    set_tests_properties(\"\${t}\" PROPERTIES LABELS raster)\n  endif()\n"
        "endforeach()\n"
        "foreach(t IN LISTS ${target}_THREADED)\n"
        "  if(t MATCHES \"\${raster}\")\n    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"threads;raster\")\n  endif()\n"
        "endforeach()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
    endif()
  endif()
endfunction()

# Programs and helpers a folder's tests run, built before its test binary (nothing
# without BUILD_TESTING).
function(gp25_test_needs target)
  if(TARGET ${target}_tests)
    add_dependencies(${target}_tests ${ARGN})
  endif()
endfunction()
