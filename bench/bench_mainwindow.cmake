# The main window benchmark builds a cloud main window over the device tree.
target_link_libraries(bench_mainwindow PRIVATE ostrel_shell ostrel_devicetree Qt5::Widgets)
