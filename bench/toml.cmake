# toml_bench: the TOML reader against toml++ (Debian's libtomlplusplus-dev, used only here) on a
# generated manifest-like document. bench/manifest_like_doc.h holds the generator,
# bench/document_bench_main.h the toml++ side and main, which manifest_bench shares.
find_package(tomlplusplus REQUIRED)
add_executable(toml_bench ${CMAKE_CURRENT_SOURCE_DIR}/toml_bench.cc)
target_include_directories(toml_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(toml_bench PRIVATE zarn_manifest benchmark::benchmark tomlplusplus::tomlplusplus)
