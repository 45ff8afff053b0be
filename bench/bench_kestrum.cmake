# The HMI manager's transfer threads, the history export and the panel peer.
target_link_libraries(bench_kestrum PRIVATE kestrum_transfer paneldb ostrel_testpanelpeer SQLite::SQLite3)
