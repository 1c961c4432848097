# manifest_bench: parse_manifest (reader, decoding and validation) against toml++'s bare parse of
# the same generated manifest-like document (bench/manifest_like_doc.h), with toml_bench's
# toml++ side and main (bench/document_bench_main.h).
find_package(tomlplusplus REQUIRED)
add_executable(manifest_bench ${CMAKE_CURRENT_SOURCE_DIR}/manifest_bench.cc)
target_include_directories(manifest_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(manifest_bench PRIVATE zarn_manifest benchmark::benchmark
                      tomlplusplus::tomlplusplus)
