# The historical data benchmark times the export and the chart.
target_link_libraries(bench_history PRIVATE ostrel_history Qt5::Charts Qt5::Widgets)
