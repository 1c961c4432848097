# The build step's scan of cargo's output, with the JSON field reader checked against the JSON
# reference tree (tests/support/json_tree.h).
add_executable(fuzz_cargo_stream ${CMAKE_CURRENT_SOURCE_DIR}/cargo_stream_fuzz.cc)
target_link_libraries(fuzz_cargo_stream PRIVATE zarn_tool zarn_json_reference)
target_link_options(fuzz_cargo_stream PRIVATE -fsanitize=fuzzer)
