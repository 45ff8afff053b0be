# The operators benchmark builds screens of items.
target_link_libraries(bench_operators PRIVATE ostrel_screen Qt5::Widgets)
