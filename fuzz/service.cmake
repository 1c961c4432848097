# fuzz_list_json: the JSON error path of `list`. The input is split at the first NUL into the
# drivers text and the bindings text; both are parsed and, when they are arrays, laid out.
add_executable(fuzz_list_json ${CMAKE_CURRENT_SOURCE_DIR}/list_json_fuzz.cc)
target_link_libraries(fuzz_list_json PRIVATE zarn_tool zarn_json_reference)
target_link_options(fuzz_list_json PRIVATE -fsanitize=fuzzer)
