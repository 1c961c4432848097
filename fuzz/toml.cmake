# fuzz_toml: the TOML reader on arbitrary bytes (seed corpus in corpus/toml/).
add_executable(fuzz_toml ${CMAKE_CURRENT_SOURCE_DIR}/toml_fuzz.cc)
target_link_libraries(fuzz_toml PRIVATE zarn_manifest)
target_link_options(fuzz_toml PRIVATE -fsanitize=fuzzer)
