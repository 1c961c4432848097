# fuzz_toml: the TOML reader on arbitrary bytes (seed corpus in corpus/toml/). For longer runs by
# hand, toml.dict lists TOML's tokens: build-fuzz/fuzz/fuzz_toml -dict=fuzz/toml.dict DIR
add_executable(fuzz_toml ${CMAKE_CURRENT_SOURCE_DIR}/toml_fuzz.cc)
target_link_libraries(fuzz_toml PRIVATE zarn_manifest zarn_toml_test_writer)
target_link_options(fuzz_toml PRIVATE -fsanitize=fuzzer)
