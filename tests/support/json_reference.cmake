# zarn_json_reference: a generic JSON value tree of nlohmann's values, read by the tool's scanner,
# which the JSON tests and the fuzz targets check the tool's readers and writer against. It needs
# no GoogleTest, so that the fuzz targets link it too; nlohmann is linked here and nowhere else.
find_package(nlohmann_json 3 REQUIRED)
add_library(zarn_json_reference STATIC ${CMAKE_CURRENT_LIST_DIR}/json_tree.cc)
target_link_libraries(zarn_json_reference PUBLIC zarn_tool nlohmann_json::nlohmann_json)
