# The QX recipe conversion of the main program.
target_link_libraries(bench_qxrecipe PRIVATE ostrel_history SQLite::SQLite3)
