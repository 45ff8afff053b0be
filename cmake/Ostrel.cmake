# Helpers shared by the folders' CMakeLists.txt.
include(GenerateExportHeader)

# The C++ sources and headers under dir, recursively, leaving out every
# sub-folder that has its own CMakeLists.txt (it is a target of its own).
# The globs are re-checked at each build, so new files and folders are seen.
function(ostrel_sources out dir)
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${dir}/*)
  set(files)
  foreach(e IN LISTS entries)
    if(IS_DIRECTORY ${e})
      if(NOT EXISTS ${e}/CMakeLists.txt)
        ostrel_sources(sub ${e})
        list(APPEND files ${sub})
      endif()
    elseif(e MATCHES "\\.(cpp|h)$")
      list(APPEND files ${e})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Adds every sub-folder of dir that has a CMakeLists.txt; folders without one
# are searched further down. Names in SKIP are left out.
function(ostrel_add_folders dir)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${dir}/*)
  foreach(e IN LISTS entries)
    get_filename_component(name ${e} NAME)
    if(NOT IS_DIRECTORY ${e} OR name IN_LIST ARG_SKIP OR name MATCHES "^(\\.|build)")
      continue()
    endif()
    if(EXISTS ${e}/CMakeLists.txt)
      add_subdirectory(${e})
    else()
      ostrel_add_folders(${e})
    endif()
  endforeach()
endfunction()

# Precompiled Qt headers, one set per kind of target.
function(ostrel_use_pch target kind)
  if(NOT OSTREL_PCH)
    return()
  endif()
  if(kind STREQUAL "test")
    target_precompile_headers(${target} REUSE_FROM ostrel_pch_test)
  else()
    target_precompile_headers(${target} PRIVATE
      <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <QtNetwork/QtNetwork>)
  endif()
endfunction()

# One folder, one library:
#   ostrel_library(<target> SHARED|STATIC [EXCLUDE file...] [SOURCES file...]
#                  [PUBLIC lib...] [PRIVATE lib...] [DEFAULT_VISIBILITY])
# Takes the sources of the current folder. A shared library hides what it does
# not mark with <TARGET>_EXPORT (from "<target>_export.h", generated in its
# binary folder) and must resolve every symbol at link time.
function(ostrel_library name kind)
  cmake_parse_arguments(ARG "DEFAULT_VISIBILITY" "" "EXCLUDE;SOURCES;PUBLIC;PRIVATE" ${ARGN})
  ostrel_sources(files ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(x IN LISTS ARG_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "/${x}$")
  endforeach()
  add_library(${name} ${kind} ${files} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(NOT ARG_DEFAULT_VISIBILITY)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(kind STREQUAL "SHARED")
    generate_export_header(${name})
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  ostrel_use_pch(${name} library)
endfunction()

# One QtTest program per tst_*.cpp of the current folder, registered with
# CTest as <folder under tests>/<name>:
#   ostrel_add_qtests(LIBS lib... [SUPPORT piece...] [TIMEOUT seconds] [LOCK name])
function(ostrel_add_qtests)
  cmake_parse_arguments(ARG "" "TIMEOUT;LOCK" "LIBS;SUPPORT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix ${dir})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  set(env "QT_QPA_PLATFORM=offscreen;QT_LOGGING_TO_CONSOLE=1")
  if(OSTREL_SANITIZE)
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0" "UBSAN_OPTIONS=print_stacktrace=1")
  endif()
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${dir}
      LINK_DEPENDS_NO_SHARED ON)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${ARG_SUPPORT} Qt5::Test)
    if(OSTREL_SANITIZE)
      # The shared test header pulls in QtWidgets; UBSan's vptr checks then need its type data.
      target_link_libraries(${target} PRIVATE Qt5::Widgets)
    endif()
    ostrel_use_pch(${target} test)
    add_test(NAME ${dir}/${name} COMMAND ${target})
    set_tests_properties(${dir}/${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
    if(ARG_LOCK)
      set_tests_properties(${dir}/${name} PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
    endif()
  endforeach()
endfunction()

# Leaves sources (paths under the source folder) out of their target's unity
# batches; each is compiled on its own.
function(ostrel_compile_alone)
  foreach(file IN LISTS ARGN)
    get_filename_component(dir ${CMAKE_SOURCE_DIR}/${file} DIRECTORY)
    # The target lies in the nearest folder up with a CMakeLists.txt.
    while(NOT EXISTS ${dir}/CMakeLists.txt)
      get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} DIRECTORY ${dir}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
