# The build step's scan of cargo's message stream; package against cp + dpkg-deb. See README.md.
add_executable(bench_cargo_stream_scan ${CMAKE_CURRENT_SOURCE_DIR}/cargo_stream_scan.cc)
target_link_libraries(bench_cargo_stream_scan PRIVATE zarn_tool)
