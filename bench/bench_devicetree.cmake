# The device tree benchmark fills, sorts, searches and switches device trees.
target_link_libraries(bench_devicetree PRIVATE ostrel_devicetree Qt5::Widgets)
