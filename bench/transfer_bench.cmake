sectrove_benchmark(transfer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_bench.cpp ${PROJECT_SOURCE_DIR}/tests/transfer/ui/pty_disc_peer.cpp
  LIBS sectrove_transfer_ui sectrove_transfer_test_rig)
target_link_libraries(transfer_bench PRIVATE util)
