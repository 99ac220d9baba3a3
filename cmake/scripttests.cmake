# Tests of what a newcomer meets first: the README's headless commands, scripts/run.sh
# with and without a display, and the build on a machine without the window, sound
# and movie libraries. They run the programs of this build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME Newcomer.ReadmeCommandsRun
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/readme_test.py ${PROJECT_SOURCE_DIR}/README.md
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
add_test(NAME Newcomer.RunShWithoutDisplay
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/run_test.sh ${CMAKE_BINARY_DIR} headless)
# Both write the sample disc and the frames into this build folder.
set_tests_properties(Newcomer.RunShWithoutDisplay PROPERTIES RESOURCE_LOCK gp25_run_sh)
if(NOT GP25_HEADLESS_ONLY)
  add_test(NAME Newcomer.RunShShowsTheMenuWindow
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/run_test.sh ${CMAKE_BINARY_DIR} xvfb)
  set_tests_properties(Newcomer.RunShShowsTheMenuWindow PROPERTIES RESOURCE_LOCK gp25_run_sh SKIP_RETURN_CODE 77)
endif()
# The programs in a real window under an X server of the test's own, with and without
# a window manager; skipped in a headless-only build.
foreach(gp25_case install windowed kyrwindowed fullscreen preview previewin modal scale scaledmenu progress previewclose
                  boxframe launcher destroyed launchfail gameend)
  foreach(gp25_wm "" wm)
    if(gp25_wm)
      set(gp25_name RealWindow.${gp25_case}UnderWindowManager)
    else()
      set(gp25_name RealWindow.${gp25_case})
    endif()
    add_test(NAME ${gp25_name}
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/xwindow_test.sh ${CMAKE_BINARY_DIR} $<BOOL:${GP25_HEADLESS_ONLY}>
              ${gp25_case} ${gp25_wm})
    set_tests_properties(${gp25_name} PROPERTIES SKIP_RETURN_CODE 77 LABELS realwindow)
  endforeach()
endforeach()
# The build inside the test takes this build's compiler cache, when it has one (clang
# builds bring their own launcher).
set(gp25_launcher "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_LAUNCHER)
  list(GET CMAKE_CXX_COMPILER_LAUNCHER 0 gp25_launcher)
endif()
add_test(NAME Newcomer.BuildWithoutHostLibraries
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/hostlibs_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/hostlibs-test
          ${CMAKE_CXX_COMPILER} ${gp25_launcher})
# The programs' boxes and dialogs in real windows, without and with a window manager;
# skipped in a headless-only build.
foreach(gp25_wm "" wm)
  if(gp25_wm)
    set(gp25_name RealWindow.DialogsUnderWindowManager)
  else()
    set(gp25_name RealWindow.Dialogs)
  endif()
  add_test(NAME ${gp25_name}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/dialogs_test.sh ${CMAKE_BINARY_DIR} $<BOOL:${GP25_HEADLESS_ONLY}> ${gp25_wm})
  set_tests_properties(${gp25_name} PROPERTIES SKIP_RETURN_CODE 77 LABELS realwindow)
endforeach()
# The shell scripts without shellcheck's warnings (skipped where it is not installed).
add_test(NAME Structure.ScriptsPassShellcheck
  COMMAND sh -c "command -v shellcheck >/dev/null || exit 77; shellcheck -S warning scripts/*.sh cmake/*.sh bench/*.sh"
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(Structure.ScriptsPassShellcheck PROPERTIES SKIP_RETURN_CODE 77)
# A player's evening with the sample disc, every program in one prefix, the pictures
# checked at every stop; skipped in a headless-only build.
add_test(NAME RealWindow.PlayersTour
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/tour_test.sh ${CMAKE_BINARY_DIR} $<BOOL:${GP25_HEADLESS_ONLY}>)
set_tests_properties(RealWindow.PlayersTour PROPERTIES SKIP_RETURN_CODE 77 LABELS realwindow)
