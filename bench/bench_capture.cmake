# The capture benchmark runs the backend's window and capture relay.
target_link_libraries(bench_capture PRIVATE pelcast_lib)
