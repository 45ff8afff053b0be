# The transfer benchmark needs the transfer and history libraries, the LAN
# fetch peer, QuaZip and SQLite.
target_link_libraries(bench_transfer PRIVATE ostrel_transfer ostrel_history ostrel_testlanfetch QuaZip::QuaZip SQLite::SQLite3)
