# parse_manifest on arbitrary bytes: every input must end in a Manifest or one message.
add_executable(fuzz_manifest ${CMAKE_CURRENT_SOURCE_DIR}/manifest_fuzz.cc)
target_link_libraries(fuzz_manifest PRIVATE zarn_manifest)
target_link_options(fuzz_manifest PRIVATE -fsanitize=fuzzer)
