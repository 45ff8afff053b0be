# The panel-database conversions of the main program and the HMI manager.
target_link_libraries(bench_paneldb PRIVATE ostrel_history paneldb SQLite::SQLite3)
