# list_layout_bench: the tool's own share of `list` (reading both replies and laying out the
# lines) at 1,000 to 50,000 drivers, without the bus. The whole command against the stand-in
# service and busctl is bench/service_list.sh.
add_executable(list_layout_bench ${CMAKE_CURRENT_SOURCE_DIR}/list_layout_bench.cc)
target_link_libraries(list_layout_bench PRIVATE zarn_tool benchmark::benchmark_main)
