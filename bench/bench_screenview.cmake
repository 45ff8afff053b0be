# The screen view benchmark opens builder-made devices into views and a layout window.
target_link_libraries(bench_screenview PRIVATE ostrel_screen ostrel_testfixture Qt5::Widgets)
