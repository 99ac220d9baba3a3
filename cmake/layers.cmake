# The check that every library of the project links only downward: the list of the
# static libraries with their archives and link libraries, written at generation,
# and a test that reads their symbols with nm (scripts/layers.py).
function(gp25_static_libraries dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    gp25_static_libraries(${d} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

gp25_static_libraries(${PROJECT_SOURCE_DIR} gp25_libraries)
set(gp25_layer_lines "")
foreach(t IN LISTS gp25_libraries)
  string(APPEND gp25_layer_lines "${t}|$<TARGET_FILE:${t}>|$<TARGET_PROPERTY:${t},LINK_LIBRARIES>\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers.txt CONTENT "${gp25_layer_lines}")
add_test(NAME Structure.LibrariesLinkDownward
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/layers.py ${CMAKE_BINARY_DIR}/layers.txt ${CMAKE_NM})
# And that no two modules include each other unless their design makes them call each
# other (scripts/includes.py, which lists the pairs it allows and why).
add_test(NAME Structure.ModulesIncludeOneWay
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/includes.py ${PROJECT_SOURCE_DIR})
