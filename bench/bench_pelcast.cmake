# The backend's benchmark times its own pass-through.
target_link_libraries(bench_pelcast PRIVATE pelcast_lib)
