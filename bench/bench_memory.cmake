# The memory benchmark drives the real Ostrel on a display of its own.
target_link_libraries(bench_memory PRIVATE ostrel_systemworld)
target_compile_definitions(bench_memory PRIVATE BENCH_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(bench_memory Ostrel)
