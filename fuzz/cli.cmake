# fuzz_cli: the argument parser on arbitrary argument vectors (seed corpus in corpus/cli/).
add_executable(fuzz_cli ${CMAKE_CURRENT_SOURCE_DIR}/cli_fuzz.cc)
target_link_libraries(fuzz_cli PRIVATE zarn_tool)
target_link_options(fuzz_cli PRIVATE -fsanitize=fuzzer)
