# Whole-command tests of the service area against a private dbus-daemon and a stand-in service.
add_executable(fake_drivers_service fake_drivers_service.cc)
target_link_libraries(fake_drivers_service PRIVATE PkgConfig::SYSTEMD)

# The service commands behind a main of their own, until the tool's command line is merged.
add_executable(service_commands service_commands_main.cc)
target_link_libraries(service_commands PRIVATE zarn_tool)

add_executable(service_tests service_test.cc support/private_bus.cc)
target_link_libraries(service_tests PRIVATE zarn_tool zarn_test_support GTest::gtest_main)
target_compile_definitions(service_tests PRIVATE
  ZARN_FAKE_SERVICE_PATH="$<TARGET_FILE:fake_drivers_service>"
  ZARN_SERVICE_COMMANDS_PATH="$<TARGET_FILE:service_commands>")
add_dependencies(service_tests fake_drivers_service service_commands)
gtest_discover_tests(service_tests PROPERTIES TIMEOUT 120)
