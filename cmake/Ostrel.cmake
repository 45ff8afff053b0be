# Collects the C++ sources, headers and forms of the given folders (relative to the source root).
# ostrel_collect(OUT_VAR [RECURSE] DIRS dir...)
function(ostrel_collect out)
  cmake_parse_arguments(ARG "RECURSE" "" "DIRS" ${ARGN})
  set(files)
  foreach(d IN LISTS ARG_DIRS)
    if(ARG_RECURSE)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.h)
    else()
      file(GLOB found CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.h)
    endif()
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One QtTest program per tests/<dir>/tst_*.cpp, registered with CTest.
# ostrel_add_qtests(DIR dir LIBS lib... [TIMEOUT seconds])
function(ostrel_add_qtests)
  cmake_parse_arguments(ARG "" "DIR;TIMEOUT" "LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/tst_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    string(REPLACE "/" "_" prefix ${ARG_DIR})
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${ARG_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} ostrel_testsupport Qt5::Test)
    add_test(NAME ${ARG_DIR}/${name} COMMAND ${target})
    set_tests_properties(${ARG_DIR}/${name} PROPERTIES
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_TO_CONSOLE=1")
  endforeach()
endfunction()
