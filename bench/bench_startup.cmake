# The yardstick program and the real Ostrel it is compared with; the windows
# are watched on an X display through xcb.
add_executable(bench_startup_bare ${CMAKE_CURRENT_SOURCE_DIR}/bench_startup_bare/bare.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bench_startup_bare/bare.qrc)
target_link_libraries(bench_startup_bare PRIVATE Qt5::Widgets)
# The sign-in form (found by AUTOUIC) includes its line edit class from here.
target_include_directories(bench_startup_bare PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/bench_startup_bare)
set_target_properties(bench_startup_bare PROPERTIES AUTORCC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/startup)
find_library(XCB_LIBRARY xcb)
find_library(XCB_DAMAGE_LIBRARY xcb-damage)
target_link_libraries(bench_startup PRIVATE ${XCB_LIBRARY} ${XCB_DAMAGE_LIBRARY} ostrel_systemworld)
target_compile_definitions(bench_startup PRIVATE
  BENCH_BARE="$<TARGET_FILE:bench_startup_bare>" BENCH_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(bench_startup bench_startup_bare Ostrel)
