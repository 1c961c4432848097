# zarn_toml_test_writer: parsed TOML values written out as text, in the forms that the reader's
# unit tests, the conformance decoder (tests/toml.cmake) and the fuzz target (fuzz/toml.cmake)
# use. It needs no GoogleTest, so that the fuzz targets link it too.
add_library(zarn_toml_test_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/toml_test_writer.cc)
target_link_libraries(zarn_toml_test_writer PUBLIC zarn_manifest)
